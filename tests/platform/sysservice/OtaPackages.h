#pragma once
// The OTA packages both forms of the fake service are checked with: over an
// installed 2.9, only a package whose signed manifest names a newer version
// (2.10: field by field, not as text) installs; an older or equal signed
// version offered as newer, a manifest edited after signing, an unsigned
// package, one signed with another key, a signed manifest naming no
// well-formed version, a missing, a truncated and a changed package, and
// any package while the installed version cannot be read are refused, each
// with its own reason. The last row, a success
// after the refusals, leaves no reason behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "zel_sysservice_fake.h"

namespace zel_test {

constexpr const char* kOtaInstalled = "2.9";

enum class OtaFault { None, ManifestEdited, Unsigned, OtherKey, NoPackage, Truncated, BytesChanged };

struct OtaPackage {
    const char* signedVersion;
    const char* served;  // what the server folder offers
    OtaFault fault;
    int outcome;          // the download's last report
    const char* message;  // its $otamag
    const char* installedAfter;
    const char* installed = kOtaInstalled;  // before it; null: no file
};

// The installed version of `p`'s row, under the fake's `root`.
inline void installCase(const std::string& root, const OtaPackage& p) {
    const std::string file = root + "/customer/ota/installed_version";
    ::unlink(file.c_str());
    if (p.installed) writeFile(file, std::string(p.installed) + "\n");
}

inline const std::vector<OtaPackage>& otaPackages() {
    static const std::vector<OtaPackage> packages = {
        {"2.10", "2.10", OtaFault::None, 100, "", "2.10"},
        {"1.0.0", "9.9.9", OtaFault::None, -1, "package version not newer than the installed one", kOtaInstalled},
        // A missing field counts as 0.
        {"2.9.0", "9.9.9", OtaFault::None, -1, "package version not newer than the installed one", kOtaInstalled},
        {"1.0.0", "9.9.9", OtaFault::ManifestEdited, -1, "package signature invalid", kOtaInstalled},
        {"2.10", "2.10", OtaFault::Unsigned, -1, "package signature invalid", kOtaInstalled},
        {"2.10", "2.10", OtaFault::OtherKey, -1, "package signature invalid", kOtaInstalled},
        {"2.10", "2.10", OtaFault::NoPackage, -1, "package missing", kOtaInstalled},
        {"2.10", "2.10", OtaFault::Truncated, -1, "package truncated", kOtaInstalled},
        {"2.10", "2.10", OtaFault::BytesChanged, -1, "package does not match its signed hash", kOtaInstalled},
        // Signed as it is, but no version a manifest may name.
        {"2.x", "2.10", OtaFault::None, -1, "package manifest invalid", kOtaInstalled},
        {"2.10", "2.10", OtaFault::None, -1, "installed version cannot be read", "2.x", "2.x"},
        {"2.10", "2.10", OtaFault::None, -1, "installed version cannot be read", nullptr, nullptr},
        {"2.10", "2.10", OtaFault::None, 100, "", "2.10"},
    };
    return packages;
}

// Publishes `p` in `folder` as its row says: signed with `deviceKey` (the
// other key for OtherKey), then spoilt.
inline void publishCase(const std::string& folder, const OtaPackage& p, const unsigned char* deviceKey,
                              const unsigned char* otherKey) {
    const std::string package = "firmware image " + std::string(p.signedVersion) + std::string(1000, 'p');
    ASSERT_TRUE(zel::sysfake::publishOtaPackage(folder, package, p.signedVersion,
                                                p.fault == OtaFault::OtherKey ? otherKey : deviceKey, p.served));
    if (p.fault == OtaFault::ManifestEdited) {
        std::string manifest = readFile(folder + "/manifest");
        const size_t at = manifest.find(p.signedVersion);
        ASSERT_NE(at, std::string::npos);
        manifest.replace(at, std::string(p.signedVersion).size(), p.served);
        writeFile(folder + "/manifest", manifest);
    }
    if (p.fault == OtaFault::Unsigned) {
        ASSERT_EQ(::unlink((folder + "/manifest.sig").c_str()), 0);
    }
    if (p.fault == OtaFault::NoPackage) {
        ASSERT_EQ(::unlink((folder + "/package.bin").c_str()), 0);
    }
    if (p.fault == OtaFault::Truncated || p.fault == OtaFault::BytesChanged) {
        std::string bytes = readFile(folder + "/package.bin");
        if (p.fault == OtaFault::Truncated)
            bytes.resize(bytes.size() / 2);
        else
            bytes.back() = 'q';
        writeFile(folder + "/package.bin", bytes);
    }
}

}  // namespace zel_test
