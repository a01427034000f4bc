#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoria {

/// `text` as the engine fetches it: an http or https address with its scheme in small letters and without the white
/// space around it. None if it is no such address, or if it holds a user name, which the engine takes apart from it.
std::optional<std::string> webAddress(std::string_view text);

/// Whether `text` begins with a scheme ("ftp://"), so that it cannot be meant as a path.
bool hasScheme(std::string_view text);

/// `text`, an address or a text that quotes some, without what stands before an "@" where an address has its server:
/// "http://user:password@host/" becomes "http://host/".
std::string withoutUserInformation(std::string_view text);

}  // namespace quillmoria
