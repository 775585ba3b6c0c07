// Signatures on files that boards exchange: Ed25519 key pairs, signing and checking.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gatehouse::platform {

inline constexpr size_t SIGNING_PUBLIC_BYTES = 32;
inline constexpr size_t SIGNING_SECRET_BYTES = 64;
inline constexpr size_t SIGNATURE_BYTES = 64;

// A new key pair from the system's random source. False when the library cannot start.
bool MakeSigningKeys(std::string& publicKey, std::string& secretKey);
// The public half of a secret key (SIGNING_SECRET_BYTES), or "" for one of the wrong size.
std::string PublicKeyOf(std::string_view secretKey);
// The detached signature of the message, or "" for a secret key of the wrong size.
std::string Sign(std::string_view message, std::string_view secretKey);
// True only for a signature of exactly this message by the holder of this public key.
bool SignatureValid(std::string_view message, std::string_view signature, std::string_view publicKey);
// Overwrites a secret held in memory before it is let go.
void WipeSecret(std::string& secret);

}  // namespace gatehouse::platform
