#include "quillmoria/NewsArchive.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include "modern/ArchiveWriter.h"
#include "quillmoria/StatusTexts.h"
#include "support/Table.h"
#include "support/TemporaryFolder.h"

namespace {

using quillmoria::ArchiveWriter;
using quillmoria::Database;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kFile[] = "archive.sqlite";

/// The problem that `call` meets, as its number; −1 if none.
int problemOf(const std::function<void()>& call) {
  try {
    call();
    return -1;
  } catch (const ArchiveError& error) {
    EXPECT_STRNE(error.what(), "");
    return static_cast<int>(error.problem());
  }
}

ItemQuery search(std::string words, std::int32_t limit = 50) {
  ItemQuery query;
  query.words = std::move(words);
  query.limit = limit;
  return query;
}

/// Titles of all items that `query` asks for, page by page.
std::string titlesOf(NewsArchive& archive, ItemQuery query) {
  std::string titles;
  for (;;) {
    const ItemPage page = archive.Items(query);
    EXPECT_LE(page.items.size(), static_cast<std::size_t>(std::max(query.limit, 1)));
    for (const ArchivedItem& item : page.items) titles += item.item.title + ' ';
    if (!page.next) return titles;
    query.before = *page.next;
  }
}

/// Three feeds: A and B of category x, C of y. Items are named after their feed and their second.
class ArchiveOfThreeFeeds : public testing::Test {
 protected:
  ArchiveOfThreeFeeds() {
    ArchiveWriter writer(base_.name());
    const std::int64_t feedA = writer.feed("https://a.example/feed", "A", "x");
    const std::int64_t feedB = writer.feed("http://b.example/", "B", "x");
    const std::int64_t feedC = writer.feed("https://c.example/", "C", "y");
    for (int time = 1; time <= 9; ++time) {
      const std::string number = std::to_string(time);
      if (time % 3 != 0) writer.item(feedA, time, "a" + number, "even text");
      if (time % 2 == 0) writer.item(feedB, time, "b" + number, "even words");
      if (time % 4 == 0) writer.item(feedC, time, "c" + number, "rare");
    }
    writer.archive().run("UPDATE items SET read = 1 WHERE title IN ('a1', 'a4', 'b4', 'c8')");
    writer.archive().run("UPDATE items SET starred = 1 WHERE title IN ('a4', 'b2', 'c4')");
  }

  std::int64_t idOf(std::string_view title) {
    return quillmoria::openArchive(base_.name()).integer("SELECT id FROM items WHERE title = ?", title);
  }

  NewsArchive archive() { return NewsArchive(base_.name()); }

  TemporaryBaseFolder base_;
};

struct Listing {
  std::function<void(ItemQuery&)> restrict;
  const char* titles;
};

const Listing kListings[] = {
    {[](ItemQuery&) {}, "c8 b8 a8 a7 b6 a5 c4 b4 a4 b2 a2 a1 "},
    {[](ItemQuery& query) { query.feeds = {1}; }, "a8 a7 a5 a4 a2 a1 "},
    {[](ItemQuery& query) {
       query.feeds = {3, 1, 3, 99};
     },
     "c8 a8 a7 a5 c4 a4 a2 a1 "},
    {[](ItemQuery& query) { query.feeds = {99}; }, ""},
    {[](ItemQuery& query) { query.categories = {"y"}; }, "c8 c4 "},
    {[](ItemQuery& query) {
       query.categories = {"x", "none"};
     },
     "b8 a8 a7 b6 a5 b4 a4 b2 a2 a1 "},
    {[](ItemQuery& query) {
       query.categories = {"x"}, query.feeds = {2, 3};
     },
     "b8 b6 b4 b2 "},
    {[](ItemQuery& query) { query.onlyUnread = true; }, "b8 a8 a7 b6 a5 c4 b2 a2 "},
    {[](ItemQuery& query) { query.onlyStarred = true; }, "c4 a4 b2 "},
    {[](ItemQuery& query) { query.onlyStarred = query.onlyUnread = true; }, "c4 b2 "},
    {[](ItemQuery& query) { query.since = CTime(5); }, "c8 b8 a8 a7 b6 a5 "},
    {[](ItemQuery& query) { query.onlyUnread = true, query.since = CTime(5), query.feeds = {2}; }, "b8 b6 "},
    {[](ItemQuery& query) { query.words = "even"; }, "b8 a8 a7 b6 a5 b4 a4 b2 a2 a1 "},
    {[](ItemQuery& query) { query.words = "ann rare"; }, "c8 c4 "},
    {[](ItemQuery& query) { query.words = "even", query.categories = {"x"}, query.feeds = {2}; }, "b8 b6 b4 b2 "},
    {[](ItemQuery& query) { query.words = "even", query.onlyStarred = true, query.since = CTime(3); }, "a4 "},
    {[](ItemQuery& query) { query.words = "an*", query.onlyUnread = true; }, "b8 a8 a7 b6 a5 c4 b2 a2 "},
    {[](ItemQuery& query) { query.words = "nothing"; }, ""},
    {[](ItemQuery& query) { query.words = " "; }, ""},
};

TEST_F(ArchiveOfThreeFeeds, ListsWhatIsAskedForNewestFirstInPagesOfAnySize) {
  NewsArchive archive = this->archive();
  for (const Listing& listing : kListings) {
    for (const std::int32_t limit : {-1, 1, 2, 3, 1'000'000}) {
      ItemQuery query;
      query.limit = limit;
      listing.restrict(query);
      EXPECT_EQ(titlesOf(archive, query), listing.titles) << "row " << &listing - kListings << ", limit " << limit;
    }
  }
}

TEST_F(ArchiveOfThreeFeeds, MarksAllOfAListAndTakesItBack) {
  NewsArchive archive = this->archive();
  for (const Listing& listing : kListings) {
    for (const ItemMark mark : {ItemMark::Read, ItemMark::Unread, ItemMark::Starred, ItemMark::Unstarred}) {
      constexpr ItemMark kOpposites[] = {ItemMark::Unread, ItemMark::Read, ItemMark::Unstarred, ItemMark::Starred};
      ItemQuery query;
      query.limit = 1;
      listing.restrict(query);
      const auto marked = archive.MarkAll(query, mark);
      EXPECT_THAT(archive.MarkAll(query, mark), IsEmpty());
      const auto takenBack = archive.MarkItems(marked, kOpposites[static_cast<int>(mark)]);
      EXPECT_EQ(takenBack, marked);
      EXPECT_EQ(titlesOf(archive, query), listing.titles) << "row " << &listing - kListings;
    }
  }
  ItemQuery older;
  older.before = archive.Items(ItemQuery()).items.size() == 12 ? std::int64_t{5} << 21 : 0;
  EXPECT_THAT(archive.MarkAll(older, ItemMark::Read),
              testing::UnorderedElementsAre(idOf("a2"), idOf("b2"), idOf("c4")));
}

TEST_F(ArchiveOfThreeFeeds, MarksItemsOnceAndPassesOverUnknownOnes) {
  NewsArchive archive = this->archive();
  const std::int64_t ids[] = {idOf("a8"), idOf("a1"), 0, -1, INT64_MAX, idOf("b8"), idOf("a8")};
  EXPECT_THAT(archive.MarkItems(ids, ItemMark::Read), ElementsAre(idOf("a8"), idOf("b8")));
  NewsArchive other = this->archive();
  EXPECT_TRUE(other.Item(idOf("b8"))->isRead);
}

TEST_F(ArchiveOfThreeFeeds, GivesAnItemWhole) {
  NewsArchive archive = this->archive();
  const std::optional<ArchivedItem> item = archive.Item(idOf("a4"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->feedName + ' ' + item->feedUrl + ' ' + item->category, "A https://a.example/feed x");
  EXPECT_EQ(item->item.description, "<p>even text</p>");
  EXPECT_EQ(item->item.status, quillmoria::kCachedItem);
  EXPECT_EQ(item->details.summaryW, u"<p>short</p>");
  EXPECT_THAT(item->details.authors, ElementsAre("Ann Lee"));
  EXPECT_THAT(item->details.categories, ElementsAre("news"));
  ASSERT_EQ(item->details.enclosures.size(), 1U);
  EXPECT_EQ(item->details.enclosures[0].durationSeconds, 61);
  EXPECT_EQ(item->item.date, CTime(4));
  EXPECT_EQ(item->lastSeen, CTime(9));
  EXPECT_TRUE(item->isRead && item->isStarred);
  EXPECT_FALSE(archive.Item(4711));

  ItemQuery query;
  query.onlyStarred = true;
  const ArchivedItem listed = archive.Items(query).items.at(1);
  EXPECT_EQ(listed.details.id, item->details.id);
  EXPECT_EQ(listed.item.description, "");
  query.withText = true;
  EXPECT_EQ(archive.Items(query).items.at(1).details.contentW, item->details.contentW);
}

/// Names, categories and counts of the feeds.
std::string feedsOf(NewsArchive& archive) {
  std::string text;
  for (const ArchivedFeed& feed : archive.Feeds()) {
    text += feed.category + '/' + feed.name + ' ' + std::to_string(feed.itemCount) + ' ' +
            std::to_string(feed.unreadCount) + ' ' + std::to_string(feed.starredCount) + "; ";
  }
  return text;
}

TEST_F(ArchiveOfThreeFeeds, RenamesFeedsByAnyFormOfTheirAddress) {
  NewsArchive archive = this->archive();
  EXPECT_EQ(feedsOf(archive), "x/A 6 4 1; x/B 4 3 1; y/C 2 1 1; ");
  EXPECT_TRUE(archive.RenameFeed(" feed:HTTPS://me:secret@A.example:443/x/../feed#top", "Z", "y"));
  EXPECT_FALSE(archive.RenameFeed("https://a.example/other", "Z", "y"));
  EXPECT_FALSE(archive.RenameFeed("no address", "Z", "y"));
  EXPECT_EQ(feedsOf(archive), "x/B 4 3 1; y/C 2 1 1; y/Z 6 4 1; ");
}

TEST_F(ArchiveOfThreeFeeds, RemovesAFeedButForWhatIsStarred) {
  NewsArchive archive = this->archive();
  EXPECT_TRUE(archive.RemoveFeed("https://a.example/feed"));
  EXPECT_FALSE(archive.RemoveFeed("https://a.example/feed"));
  ItemQuery ofC;
  ofC.feeds = {3};
  archive.MarkAll(ofC, ItemMark::Unstarred);
  EXPECT_TRUE(archive.RemoveFeed("https://c.example/"));
  EXPECT_EQ(feedsOf(archive), "x/B 4 3 1; ");
  EXPECT_EQ(titlesOf(archive, {}), "b8 b6 b4 a4 b2 ");
  EXPECT_EQ(titlesOf(archive, search("even")), "b8 b6 b4 a4 b2 ");
  EXPECT_EQ(titlesOf(archive, search("rare")), "");
  const ArchivedItem kept = archive.Item(idOf("a4")).value();
  EXPECT_EQ(kept.feedName + ' ' + kept.feedUrl, "A https://a.example/feed");
  EXPECT_THAT(archive.Check(), IsEmpty());
}

TEST_F(ArchiveOfThreeFeeds, CountsAndRemembersWhatToKeep) {
  NewsArchive archive = this->archive();
  const ArchiveStatistics all = archive.Statistics();
  EXPECT_THAT((std::array{all.feeds, all.items, all.unread, all.starred}), ElementsAre(3, 12, 8, 3));
  EXPECT_GT(all.bytes, 50'000);
  EXPECT_EQ(all.oldest, CTime(1));
  EXPECT_EQ(all.newest, CTime(8));
  EXPECT_EQ(all.version, quillmoria::kSchemaVersion);
  EXPECT_EQ(archive.Retention().itemsPerFeed, 1000);
  EXPECT_EQ(archive.Retention().days, 365);
  archive.SetRetention({-1, 7});
  EXPECT_EQ(this->archive().Retention().itemsPerFeed, 0);
  EXPECT_EQ(this->archive().Retention().days, 7);
}

TEST_F(ArchiveOfThreeFeeds, IsReadWhileAnotherWritesAndSaysWhenItCannotWrite) {
  quillmoria::setPatience(std::chrono::milliseconds(50));
  NewsArchive archive = this->archive();
  Database other = quillmoria::openArchive(base_.name());
  {
    quillmoria::Transaction writing(other);
    other.run("DELETE FROM items");
    const std::int64_t ids[] = {1};
    EXPECT_EQ(problemOf([&] { archive.MarkItems(ids, ItemMark::Read); }), static_cast<int>(ArchiveProblem::Locked));
    EXPECT_EQ(problemOf([&] { archive.RemoveFeed("http://b.example/"); }), static_cast<int>(ArchiveProblem::Locked));
    EXPECT_EQ(feedsOf(archive), "x/A 6 4 1; x/B 4 3 1; y/C 2 1 1; ");
  }
  EXPECT_TRUE(archive.RemoveFeed("http://b.example/"));
  quillmoria::setPatience(std::chrono::milliseconds(5000));
}

TEST_F(ArchiveOfThreeFeeds, NeedsNoRepairWhenItIsWell) {
  const ArchiveRepair repair = NewsArchive::Repair(base_.name());
  EXPECT_EQ(repair.items, 12);
  EXPECT_EQ(repair.feeds, 3);
  EXPECT_EQ(repair.damagedFile, "");
}

TEST(NewsArchiveWords, AreFoundInAnyScriptAsTheyAreTyped) {
  const TemporaryBaseFolder base;
  const auto rows = readTable<3>("modern/words.tsv");
  std::map<std::string, std::int64_t> items;
  {
    ArchiveWriter writer(base.name());
    const std::int64_t feed = writer.feed("https://a.example/", "A");
    quillmoria::Transaction transaction(writer.archive());
    for (const auto& [text, typed, expected] : rows) {
      if (!items.contains(text)) items[text] = writer.item(feed, 1 + static_cast<int>(items.size()), "", text);
    }
    transaction.commit();
  }
  NewsArchive archive(base.name());
  for (const auto& [text, typed, expected] : rows) {
    const ItemPage page = archive.Items(search(typed, 1000));
    const bool isFound =
        std::ranges::any_of(page.items, [id = items[text]](const ArchivedItem& item) { return item.details.id == id; });
    EXPECT_EQ(isFound ? "found" : "not found", expected) << typed << " in " << text;
  }
}

TEST_F(ArchiveOfThreeFeeds, SearchesForAnyTextOfAnySize) {
  NewsArchive archive = this->archive();
  for (const std::string_view piece :
       {"a", "\"", "-", "-a ", "a* ", "a ", "\xE4\xB8\xAD", "(", "*", "\xE4", "a\"b\" "}) {
    std::string words = "even ";
    while (words.size() < std::size_t{1} << 20) words += piece;
    archive.Items(search(words));
    std::ranges::replace(words, ' ', '\0');
    archive.Items(search(words));
  }
  EXPECT_EQ(titlesOf(archive, search("rare " + std::string(100'000, ' '))), "c8 c4 ");
}

TEST(NewsArchive, SaysWhyItCannotBeOpened) {
  const struct {
    std::function<void(const TemporaryBaseFolder&)> prepare;
    ArchiveProblem problem;
  } kCases[] = {
      {[](const auto& base) { base.write(kFile, std::string(5000, 'x')); }, ArchiveProblem::Damaged},
      {[](const auto& base) { std::filesystem::create_directory(base / kFile); }, ArchiveProblem::NoAccess},
      {[](const auto& base) { std::filesystem::create_symlink(base / "other", base / kFile); },
       ArchiveProblem::NoAccess},
      {[](const auto& base) { std::filesystem::create_symlink("x", base / "archive.sqlite-wal"); },
       ArchiveProblem::NoAccess},
      {[](const auto& base) { mkfifo((base / kFile).c_str(), 0600); }, ArchiveProblem::NoAccess},
      {[](const auto& base) { std::filesystem::remove_all(base.name()); }, ArchiveProblem::NoAccess},
      {[](const auto& base) { quillmoria::openArchive(base.name()).execute("PRAGMA user_version = 1000"); },
       ArchiveProblem::Newer},
      {[](const auto& base) { quillmoria::openArchive(base.name()).execute("PRAGMA application_id = 1"); },
       ArchiveProblem::Damaged},
      {[](const auto& base) { Database((base / kFile).string()).execute("PRAGMA user_version = -1"); },
       ArchiveProblem::Damaged},
  };
  for (const auto& [prepare, problem] : kCases) {
    const TemporaryBaseFolder base;
    prepare(base);
    const int expected = static_cast<int>(problem);
    EXPECT_EQ(problemOf([&] { NewsArchive archive(base.name()); }), expected);
    const bool isRepairable = problem == ArchiveProblem::Damaged;
    EXPECT_EQ(problemOf([&] { NewsArchive::Repair(base.name()); }), isRepairable ? -1 : expected);
  }
}

/// Reads all that there is.
void readWhole(NewsArchive& archive) {
  archive.Feeds();
  archive.Statistics();
  archive.Retention();
  ItemQuery query;
  query.withText = true;
  query.limit = 1000;
  archive.Items(query);
  query.onlyUnread = true;
  archive.Items(query);
  query.words = "even";
  archive.Items(query);
}

/// A file of the size that real ones have, and of one piece.
std::string wholeArchive() {
  const TemporaryBaseFolder base;
  {
    ArchiveWriter writer(base.name());
    quillmoria::Transaction transaction(writer.archive());
    for (int feed = 1; feed <= 5; ++feed) {
      const std::int64_t id = writer.feed("https://example.org/" + std::to_string(feed), "F", "x");
      for (int i = 0; i < 60; ++i) writer.item(id, 1000 + 10 * i + feed, "title", "even " + std::string(700, 'y'));
    }
    transaction.commit();
  }
  return base.read(kFile);
}

TEST(DamagedArchive, IsToldOfAndRepaired) {
  const std::string whole = wholeArchive();
  std::mt19937 random(4711);
  std::int64_t kept = 0;
  constexpr int kFiles = 12;
  for (int file = 0; file < kFiles; ++file) {
    std::string bytes = whole;
    if (file % 8 == 0) bytes.resize(random() % bytes.size());
    if (file % 8 == 1) bytes.replace(random() % (bytes.size() / 4096) * 4096, 4096, 4096, '\0');
    for (unsigned flips = 1 + random() % 8; flips > 0 && !bytes.empty(); --flips) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    const TemporaryBaseFolder base;
    base.write(kFile, bytes);
    const int problem = problemOf([&] {
      NewsArchive archive(base.name());
      if (archive.Check().empty()) readWhole(archive);
    });
    EXPECT_THAT(problem,
                testing::AnyOf(-1, static_cast<int>(ArchiveProblem::Damaged), static_cast<int>(ArchiveProblem::Newer)))
        << file;
    if (problem == static_cast<int>(ArchiveProblem::Newer)) continue;
    problemOf([&] {
      NewsArchive archive(base.name());
      readWhole(archive);
      archive.MarkAll({}, ItemMark::Read);
    });
    const ArchiveRepair repair = NewsArchive::Repair(base.name());
    EXPECT_EQ(std::filesystem::exists(repair.damagedFile), !repair.damagedFile.empty());
    NewsArchive archive(base.name());
    EXPECT_THAT(archive.Check(), IsEmpty()) << file;
    EXPECT_EQ(archive.Statistics().items, repair.items);
    readWhole(archive);
    kept += repair.items;
  }
  EXPECT_GT(kept, 300 * kFiles / 2);
}

}  // namespace
