// Self-signed pairs through OpenSSL.
#include "tls_files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

// Builds a key and an X.509 certificate in memory, signs the certificate with that same key, then
// writes the key file followed by the certificate file. Signing comes after every field and the
// extension are set, because the signature covers them all. The unique_ptr holders free both
// objects on each later return, and a failure leaves its reason in *message.
int WriteSelfSignedPair(const std::string& certFile, const std::string& keyFile, const std::string& host, int days,
                        std::string* message)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) {
        *message = "cannot make a key";
        return 0;
    }
    X509* cert = X509_new();
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> keyHold(key, EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> certHold(cert, X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions
    // such as the alternative name below.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    FILE* random = fopen("/dev/urandom", "rb");
    if (!random || fread(serial, 1, sizeof serial, random) != sizeof serial) {
        if (random) fclose(random);
        *message = "no random bytes";
        return 0;
    }
    fclose(random);
    // Clearing the top bit keeps the serial within 16 bytes when encoded as a signed integer: a
    // first byte of 0xC3 becomes 0x43.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), (long)days * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)host.c_str(), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    int isAddress = host.find_first_not_of("0123456789.") == std::string::npos;
    std::string san = (isAddress ? "IP:" : "DNS:") + host;
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.c_str());
    if (extension) {
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (!X509_sign(cert, key, EVP_sha256())) {
        *message = "cannot sign the certificate";
        return 0;
    }
    // fopen asks for mode 0666, so this mask creates a new key file as 0600. The old mask returns
    // at once, before the certificate is written.
    mode_t old = umask(077);
    FILE* keyOut = fopen(keyFile.c_str(), "wb");
    umask(old);
    if (!keyOut || !PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr)) {
        if (keyOut) fclose(keyOut);
        *message = "cannot write " + keyFile;
        return 0;
    }
    fclose(keyOut);
    FILE* certOut = fopen(certFile.c_str(), "wb");
    if (!certOut || !PEM_write_X509(certOut, cert)) {
        if (certOut) fclose(certOut);
        *message = "cannot write " + certFile;
        return 0;
    }
    fclose(certOut);
    return 1;
}
