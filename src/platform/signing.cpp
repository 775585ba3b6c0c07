/*
 * Signs and checks messages through libsodium, reached by a table of function pointers that is
 * filled on first need. Calls into the library go through Ready first, and the sizes of keys and
 * signatures handed in are checked beforehand, since the library reads fixed lengths through bare
 * pointers.
 */
#include "platform/signing.h"

#include <sodium.h>
#include <string.h>

#include <string>

#include "platform/sharedlibrary.h"

namespace gatehouse::platform {

namespace {
// The calls into libsodium, filled the first time a league signs or checks a file.
#define SODIUM_CALLS(X)                                                                      \
  X(sodium_init) X(crypto_sign_keypair) X(crypto_sign_ed25519_sk_to_pk) X(crypto_sign_detached) \
  X(crypto_sign_verify_detached)
TILEHUNT_CALL_TABLE(SodiumCalls, SODIUM_CALLS, TILEHUNT_SODIUM_SONAME)
SodiumCalls sodium;

bool Ready() {
  // Runs once and keeps the outcome, so a failed load is not tried again. sodium_init gives 1 when
  // already initialised, so only a negative result is a failure.
  static const bool ready = [] {
    std::string reason;
    return sodium.Load(reason) && sodium.sodium_init() >= 0;
  }();
  return ready;
}
const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
}  // namespace

bool MakeSigningKeys(std::string& publicKey, std::string& secretKey) {
  if (!Ready()) return false;
  // Sized beforehand, since the library writes through the pointers and cannot grow a string. The
  // contents count only when the result is true.
  publicKey.assign(SIGNING_PUBLIC_BYTES, '\0');
  secretKey.assign(SIGNING_SECRET_BYTES, '\0');
  return sodium.crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data())) == 0;
}

std::string PublicKeyOf(std::string_view secretKey) {
  if (!Ready() || secretKey.size() != SIGNING_SECRET_BYTES) return {};
  std::string publicKey(SIGNING_PUBLIC_BYTES, '\0');
  if (sodium.crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), Bytes(secretKey)) != 0)
    return {};
  return publicKey;
}

std::string Sign(std::string_view message, std::string_view secretKey) {
  if (!Ready() || secretKey.size() != SIGNING_SECRET_BYTES) return {};
  std::string signature(SIGNATURE_BYTES, '\0');
  // The null pointer declines the signature's length, which is fixed for Ed25519.
  if (sodium.crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message),
                           message.size(), Bytes(secretKey)) != 0)
    return {};
  return signature;
}

bool SignatureValid(std::string_view message, std::string_view signature, std::string_view publicKey) {
  if (!Ready() || signature.size() != SIGNATURE_BYTES || publicKey.size() != SIGNING_PUBLIC_BYTES) return false;
  return sodium.crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) == 0;
}

void WipeSecret(std::string& secret) {
  // Never left out as a dead store, like the library's own; and no library to load for it.
  explicit_bzero(secret.data(), secret.size());
  // Comes after the wipe: with the size already 0 there would be nothing left to overwrite.
  secret.clear();
}

}  // namespace gatehouse::platform
