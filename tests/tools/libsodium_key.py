#!/usr/bin/env python3
"""Makes a password-protected minisign key pair with libsodium, the library `minisign -G` itself
calls, but with the scrypt costs given instead of minisign's fixed ones (1 GiB, seconds per use):
cheap keys for the tests, and costs that take each of libsodium's ways of picking scrypt's N, r, p.

usage: libsodium_key.py SECRET_KEY PUBLIC_KEY PASSWORD OPSLIMIT MEMLIMIT

Prints the Ed25519 seed in hexadecimal, so that a test can look for it where it must never be.
Exits with 77 when libsodium is not installed.
"""
import base64
import ctypes
import ctypes.util
import sys

secret_file, public_file, password, opslimit, memlimit = sys.argv[1:6]
name = ctypes.util.find_library("sodium") or "libsodium.so.23"
try:
    sodium = ctypes.CDLL(name)
except OSError:
    print(f"libsodium is not installed ({name})", file=sys.stderr)
    sys.exit(77)
if sodium.sodium_init() < 0:
    sys.exit("libsodium could not start")


def buffer(size):
    return ctypes.create_string_buffer(size)


public_key, secret_key, key_id, salt = buffer(32), buffer(64), buffer(8), buffer(32)
if sodium.crypto_sign_keypair(public_key, secret_key) != 0:
    sys.exit("crypto_sign_keypair failed")
sodium.randombytes_buf(key_id, ctypes.c_size_t(8))
sodium.randombytes_buf(salt, ctypes.c_size_t(32))

# The checksum: BLAKE2b with a 32-byte digest of the algorithm, the key id and the secret key.
material = b"Ed" + key_id.raw + secret_key.raw
checksum = buffer(32)
sodium.crypto_generichash(checksum, ctypes.c_size_t(32), material, ctypes.c_ulonglong(len(material)), None,
                          ctypes.c_size_t(0))
plain = key_id.raw + secret_key.raw + checksum.raw

stream = buffer(len(plain))
secret = password.encode()
if sodium.crypto_pwhash_scryptsalsa208sha256(stream, ctypes.c_ulonglong(len(plain)), secret,
                                             ctypes.c_ulonglong(len(secret)), salt,
                                             ctypes.c_ulonglong(int(opslimit)), ctypes.c_size_t(int(memlimit))) != 0:
    sys.exit("crypto_pwhash_scryptsalsa208sha256 failed")
encrypted = bytes(a ^ b for a, b in zip(plain, stream.raw))

record = (b"EdScB2" + salt.raw + int(opslimit).to_bytes(8, "little") + int(memlimit).to_bytes(8, "little")
          + encrypted)
with open(secret_file, "w") as out:
    out.write("untrusted comment: minisign encrypted secret key\n" + base64.b64encode(record).decode() + "\n")
key_id_text = key_id.raw[::-1].hex().upper()
with open(public_file, "w") as out:
    out.write(f"untrusted comment: minisign public key {key_id_text}\n"
              + base64.b64encode(b"Ed" + key_id.raw + public_key.raw).decode() + "\n")
print(secret_key.raw[:32].hex())
