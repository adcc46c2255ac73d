#!/usr/bin/env python3
"""Makes the test certificates of the signing server: authorities named like the served one and
unlike it, end certificates valid, not yet valid and expired, a 16-byte serial, one without a common
name, a self-made one no root vouches for. Writes DER certificates, PEM keys and PKCS#12 files."""
import datetime
import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

PASSWORD = b"test"
NOW = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
DAY = datetime.timedelta(days=1)
# A fixed end of validity, so the date text can be checked to the second.
NOT_AFTER = datetime.datetime(2030, 6, 15, 12, 34, 56, tzinfo=datetime.timezone.utc)

AUTHORITIES = {  # file stem: common name
    "ca": "Sarnholme  CA",
    "ca_one_blank": "Sarnholme CA",
    "ca_case": "sarnholme  ca",
}

# stem, common name (None: none), issuer stem (None: self-made), not before, not after, serial
END_CERTS = [
    ("alice", "Alice Valid", "ca", NOW - DAY, NOT_AFTER, None),
    ("bob", "Bob Future", "ca", NOW + 10 * DAY, NOW + 400 * DAY, None),
    ("carol", "Carol Expired", "ca", NOW - 400 * DAY, NOW - 10 * DAY, None),
    ("dave", "Dave Serial", "ca", NOW - DAY, NOW + 365 * DAY,
     int.from_bytes(bytes(range(16, 0, -1)), "big")),
    ("nocn", None, "ca", NOW - DAY, NOW + 365 * DAY, None),
    ("twin1", "Twin", "ca", NOW - DAY, NOW + 365 * DAY, None),
    ("twin2", "Twin", "ca", NOW - DAY, NOW + 365 * DAY, None),
    ("zhang", "\u5f20\u4e09", "ca", NOW - DAY, NOW + 365 * DAY, None),
    ("eve", "Eve OneBlank", "ca_one_blank", NOW - DAY, NOW + 365 * DAY, None),
    ("frank", "Frank Case", "ca_case", NOW - DAY, NOW + 365 * DAY, None),
    ("mallory", "Mallory Selfmade", None, NOW - DAY, NOW + 365 * DAY, None),
]


def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=1024)


def name(common, org="Sarnholme Test"):
    attrs = [x509.NameAttribute(NameOID.COUNTRY_NAME, "CN"),
             x509.NameAttribute(NameOID.ORGANIZATION_NAME, org)]
    if common is not None:
        attrs.append(x509.NameAttribute(NameOID.COMMON_NAME, common))
    return x509.Name(attrs)


def build(subject, issuer, public_key, signing_key, not_before, not_after, serial, ca):
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
               .public_key(public_key).serial_number(serial or x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                          data_encipherment=False, key_agreement=False, key_cert_sign=True,
                          crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
    return builder.sign(signing_key, hashes.SHA256())


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    cas = {}
    for stem, common in AUTHORITIES.items():
        key = new_key()
        cert = build(name(common), name(common), key.public_key(), key, NOW - 3650 * DAY,
                     NOW + 3650 * DAY, None, True)
        cas[stem] = (key, cert)
        write(os.path.join(out, stem + ".der"), cert.public_bytes(serialization.Encoding.DER))
    info = {}
    encryption = (serialization.PrivateFormat.PKCS12.encryption_builder().kdf_rounds(2048)
                  .key_cert_algorithm(pkcs12.PBES.PBESv1SHA1And3KeyTripleDESCBC)
                  .hmac_hash(hashes.SHA1()).build(PASSWORD))
    for stem, common, issuer, not_before, not_after, serial in END_CERTS:
        key = new_key()
        subject = name(common, "Sarnholme Users")
        if issuer:
            issuer_key, issuer_cert = cas[issuer]
            cert = build(subject, issuer_cert.subject, key.public_key(), issuer_key, not_before,
                         not_after, serial, False)
        else:
            cert = build(subject, subject, key.public_key(), key, not_before, not_after, serial,
                         False)
        write(os.path.join(out, stem + ".der"), cert.public_bytes(serialization.Encoding.DER))
        write(os.path.join(out, stem + ".pem"), cert.public_bytes(serialization.Encoding.PEM))
        write(os.path.join(out, stem + ".key"), key.private_bytes(
            serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
            serialization.NoEncryption()))
        write(os.path.join(out, stem + ".pfx"),
              pkcs12.serialize_key_and_certificates(stem.encode(), key, cert, None, encryption))
        info[stem] = {"cn": common, "issuer": AUTHORITIES[issuer] if issuer else common,
                      # the content octets of the DER integer, as the certificate stores them
                      "serial": cert.serial_number.to_bytes(
                          (cert.serial_number.bit_length() + 8) // 8, "big").hex(),
                      "not_after": not_after.strftime("%Y-%m-%d %H:%M:%S")}
    with open(os.path.join(out, "certs.json"), "w") as f:
        json.dump(info, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1])
