#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/sha256.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The examples of FIPS 180-4 and its long-message test (NIST's SHA test vectors), and inputs whose
// padding falls on each side of a block's last eight bytes.
TEST(Sha256, GivesThePublishedDigests) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : cases) {
        SCOPED_TRACE(message.substr(0, 20));
        EXPECT_EQ(image::DigestHex(image::Sha256Of(Bytes(message))), digest);
    }
}

// Fed in pieces of any size, the digest is the one of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> message(300);
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    for (const std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
        const std::span<const std::uint8_t> whole(message.data(), length);
        for (const std::size_t piece : {1, 3, 63, 64, 100}) {
            SCOPED_TRACE(std::to_string(length) + " in pieces of " + std::to_string(piece));
            image::Sha256 hash;
            for (std::size_t at = 0; at < length; at += piece) {
                hash.Update(whole.subspan(at, std::min(piece, length - at)));
            }
            EXPECT_EQ(hash.Finish(), image::Sha256Of(whole));
        }
    }
}

}  // namespace
