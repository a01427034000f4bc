#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmoria/Profile.h"

namespace quillmoria {

/// `text` as the engine fetches it: an http or https address with its scheme in small letters and without the white
/// space around it. None if it is no such address, or if it holds a user name, which only the modern profile takes out
/// of an address.
std::optional<std::string> webAddress(std::string_view text, Profile profile = Profile::Classic);

/// As webAddress, of what a user has typed: in the modern profile the scheme may be missing ("example.org/news"), since
/// the engine finds it. Not together with a user name: what is shown of an address could not be told from it.
std::optional<std::string> typedAddress(std::string_view text, Profile profile);

/// What a user has typed for an address, without the user information in it, be there a scheme or not.
std::string shownAddress(std::string_view typed);

/// What tells an address from others: the same for addresses that differ in their scheme, the letter case of their
/// server, its usual port, user information, an empty query or a fragment alone.
std::string addressKey(std::string_view url);

/// Whether an address holds user information.
bool hasUserInformation(std::string_view url);

/// Whether `text` begins with a scheme ("ftp://"), so that it cannot be meant as a path.
bool hasScheme(std::string_view text);

/// `text`, an address or a text that quotes some, without what stands before an "@" where an address has its server:
/// "http://user:password@host/" becomes "http://host/".
std::string withoutUserInformation(std::string_view text);

}  // namespace quillmoria
