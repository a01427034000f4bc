#pragma once

#include <string>

#include "platform/curl/Credentials.h"

namespace quillmoria {

/// A proxy as libcurl is to know it: what libcurl says of an address that it does not like quotes it.
struct ProxyAddress {
  std::string address;      ///< without user information; empty: no proxy
  Credentials credentials;  ///< decoded
};

/// Takes the user information out of `text`, which a user wrote ("http://user:password@proxy:8080", the scheme
/// optional). Throws CInternetException, which does not quote it, where it has some but is no address.
ProxyAddress parseProxyAddress(const std::string& text);

}  // namespace quillmoria
