#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t ed25519PublicKeySize = 32;
inline constexpr std::size_t ed25519SignatureSize = 64;

using Ed25519PublicKey = std::array<unsigned char, ed25519PublicKeySize>;

// Checks an Ed25519 signature (RFC 8032) of length bytes at message under publicKey: 1 when it
// is valid, 0 otherwise. signature points to 64 bytes, publicKey to 32; message may be null when
// length is 0. Holds no state, so any thread may call it.
int ed25519Verify(const unsigned char *signature, const unsigned char *message, std::size_t length,
                  const unsigned char *publicKey);
