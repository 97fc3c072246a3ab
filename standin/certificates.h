// The certificate the stand-in serves with: its own private CA and a server
// certificate made from it, kept in a folder and reused; or the user's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

struct ServingCertificate {
    std::filesystem::path certificate; // PEM, what the server presents
    std::filesystem::path key;         // PEM private key
    std::filesystem::path caFile;      // PEM, what a client trusts
};

// The names a made certificate carries: localhost, 127.0.0.1, then the extra
// ones in their order, without repeats. Throws std::runtime_error for a
// name a certificate cannot carry.
std::vector<std::string> CertificateNames(const std::vector<std::string>& extraNames);

// The private CA (ca.pem) and a server certificate (servidor.pem) for
// CertificateNames(extraNames) in folder (made 0700; keys 0600; each file
// replaced whole). Made when missing or unusable; a server certificate whose
// names differ, or that is about to expire, is made again from the same CA.
// Another process doing the same waits its turn. Throws std::runtime_error
// (a message for people).
ServingCertificate PrivateCertificate(const std::filesystem::path& folder, const std::vector<std::string>& extraNames);

// The user's certificate and key, read to check they open and belong
// together; the certificate is also what clients trust. Throws
// std::runtime_error (a message for people).
ServingCertificate GivenCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key);

} // namespace standin
