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
/// optional). Throws CInternetException, which does not quote it, where it is no address: what was meant as user
/// information may then stand anywhere in it.
ProxyAddress parseProxyAddress(const std::string& text);

}  // namespace quillmoria
