#include "platform/signing.h"

#include <sodium.h>

namespace gatehouse::platform {

namespace {
bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}
const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
}  // namespace

bool MakeSigningKeys(std::string& publicKey, std::string& secretKey) {
  if (!Ready()) return false;
  publicKey.assign(SIGNING_PUBLIC_BYTES, '\0');
  secretKey.assign(SIGNING_SECRET_BYTES, '\0');
  return crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data())) == 0;
}

std::string PublicKeyOf(std::string_view secretKey) {
  if (!Ready() || secretKey.size() != SIGNING_SECRET_BYTES) return {};
  std::string publicKey(SIGNING_PUBLIC_BYTES, '\0');
  if (crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), Bytes(secretKey)) != 0) return {};
  return publicKey;
}

std::string Sign(std::string_view message, std::string_view secretKey) {
  if (!Ready() || secretKey.size() != SIGNING_SECRET_BYTES) return {};
  std::string signature(SIGNATURE_BYTES, '\0');
  if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message),
                           message.size(), Bytes(secretKey)) != 0)
    return {};
  return signature;
}

bool SignatureValid(std::string_view message, std::string_view signature, std::string_view publicKey) {
  if (!Ready() || signature.size() != SIGNATURE_BYTES || publicKey.size() != SIGNING_PUBLIC_BYTES) return false;
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) == 0;
}

void WipeSecret(std::string& secret) {
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace gatehouse::platform
