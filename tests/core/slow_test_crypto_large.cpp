#include "VHDataCrypto.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

// EVP takes int lengths; a buffer over 2 GiB must go through whole, not be cut
// at 2^31 bytes or wrap to a negative length.
TEST(DataCryptoLarge, BufferOver2GiBRoundTripsWithUnbrokenChaining)
{
    const qsizetype length = (qsizetype(1) << 31) + 20;
    // Untouched anonymous pages read as zeros without using memory.
    void *pages = mmap(nullptr, size_t(length), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const QByteArray key(32, 'k');
    std::optional<QByteArray> cipher
        = VHDataCrypto::AES256Encrypt(QByteArray::fromRawData(static_cast<const char *>(pages), length), key);
    munmap(pages, size_t(length));
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), length - 20 + 32);

    // CBC: the last two blocks are the encryption of the last 20 zero bytes
    // chained on the block before them.
    const QByteArray iv = cipher->sliced(cipher->size() - 48, 16);
    EXPECT_EQ(VHDataCrypto::AES256Encrypt(QByteArray(20, '\0'), key, iv), cipher->right(32));

    std::optional<QByteArray> plain = VHDataCrypto::AES256Decrypt(*cipher, key);
    cipher.reset();
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), length);
    const QByteArray zeros(1 << 20, '\0');
    bool allZero = true;
    for (qsizetype at = 0; at < length && allZero; at += zeros.size()) {
        const qsizetype n = std::min(zeros.size(), length - at);
        allZero = std::memcmp(plain->constData() + at, zeros.constData(), size_t(n)) == 0;
    }
    EXPECT_TRUE(allZero);
}
