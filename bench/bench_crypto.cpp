// Cipher throughput of the wrapper beside raw OpenSSL EVP in the same binary,
// key derivation, and the item-file path (JSON plus master-key cipher).
//
// Run a Release build: build-release/bench/bench_crypto
// The ratio benchmarks time the wrapper and raw EVP alternately in one loop, so
// machine load hits both alike; their "wrapper_over_raw" counter is the figure
// to watch (goal: within 1.05 at 128 KiB).
#include "VHCipherStream.h"
#include "VHCrypto.h"
#include "VHDataCrypto.h"
#include "VHItem.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Repeatable filler: byte i is (i * 37 + 5) modulo 256, so it begins 5, 42, 79 and reaches 8 at i
// = 7, where 264 wraps. As 37 is odd, all 256 values occur before the sequence repeats.
QByteArray pattern(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i * 37 + 5) & 0xff);
    return bytes;
}

// 32 bytes, the key length of AES-256. The wrapper, raw EVP and the stream all use it, so either
// side can decrypt what the wrapper encrypted.
const QByteArray &benchKey()
{
    static const QByteArray key = pattern(32);
    return key;
}

// The plain OpenSSL way: one context, a fetched cipher, output into a buffer
// allocated once.
class RawEvp
{
public:
    // The cipher is looked up once here and reused by each run, which keeps the cost of the fetch
    // out of the timed loops.
    RawEvp()
        : m_ctx(EVP_CIPHER_CTX_new())
        , m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr))
    {
    }
    ~RawEvp()
    {
        // Both handles are owned by this object; a fetched cipher is reference-counted and has to
        // be released like the context.
        EVP_CIPHER_CTX_free(m_ctx);
        EVP_CIPHER_free(m_cipher);
    }
    // A copy would hold the same two pointers and free them a second time.
    RawEvp(const RawEvp &) = delete;
    RawEvp &operator=(const RawEvp &) = delete;

    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough for any input: 4096 bytes need
    // 4112. With inputs of one size only the first call allocates; later ones find the vector
    // already large enough.
    int run(bool encrypt, const QByteArray &in, std::vector<unsigned char> &out)
    {
        out.resize(size_t(in.size()) + 16);
        return run(encrypt, in, out.data());
    }

    // Returns the number of bytes written, or -1 as soon as one step fails. The caller must
    // provide room for the input length plus 16 bytes.
    int run(bool encrypt, const QByteArray &in, unsigned char *out)
    {
        static const unsigned char iv[16] = {};
        int n = 0;
        int f = 0;
        // Initialising again on every call clears what the previous message left in the context,
        // so one context serves many runs. The length is passed as int, which limits one call to
        // less than 2 GiB.
        if (EVP_CipherInit_ex2(m_ctx, m_cipher,
                reinterpret_cast<const unsigned char *>(benchKey().constData()), iv, encrypt ? 1 : 0, nullptr)
                != 1
            || EVP_CipherUpdate(
                   m_ctx, out, &n, reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
                != 1
            || EVP_CipherFinal_ex(m_ctx, out + n, &f) != 1)
            return -1;
        // Encrypting 4096 bytes gives 4096 from the update and 16 from the final step, together
        // 4112. Decrypting those 4112 gives 4096 and then 0, because the last block is nothing but
        // padding.
        return n + f;
    }

private:
    EVP_CIPHER_CTX *m_ctx;
    EVP_CIPHER *m_cipher;
};

// Callers pass the plaintext size for decryption too, so the throughput figures of both directions
// have the same basis.
void setBytes(benchmark::State &state, qint64 size)
{
    state.SetBytesProcessed(state.iterations() * size);
}

void WrapperEncrypt(benchmark::State &state)
{
    const QByteArray plain = pattern(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(VHDataCrypto::AES256Encrypt(plain, benchKey()));
    setBytes(state, state.range(0));
}

void RawEvpEncrypt(benchmark::State &state)
{
    const QByteArray plain = pattern(state.range(0));
    RawEvp raw;
    std::vector<unsigned char> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(true, plain, out));
    setBytes(state, state.range(0));
}

void WrapperDecrypt(benchmark::State &state)
{
    // The ciphertext is made before the loop and is not timed. Dereferencing the result relies on
    // this encryption having succeeded.
    const QByteArray cipher = *VHDataCrypto::AES256Encrypt(pattern(state.range(0)), benchKey());
    for (auto _ : state)
        benchmark::DoNotOptimize(VHDataCrypto::AES256Decrypt(cipher, benchKey()));
    setBytes(state, state.range(0));
}

void RawEvpDecrypt(benchmark::State &state)
{
    // Takes the wrapper's ciphertext, so raw EVP decrypts exactly the input that WrapperDecrypt
    // gets.
    const QByteArray cipher = *VHDataCrypto::AES256Encrypt(pattern(state.range(0)), benchKey());
    RawEvp raw;
    std::vector<unsigned char> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(false, cipher, out));
    setBytes(state, state.range(0));
}

// Both in one loop, alternately; the counter is wrapper time over raw time.
// With `freshRawBuffer` raw EVP also writes into a new allocation per call, as
// the wrapper must when it hands back a new buffer.
void Ratio(benchmark::State &state, bool encrypt, bool freshRawBuffer = false)
{
    const QByteArray plain = pattern(state.range(0));
    const QByteArray input = encrypt ? plain : *VHDataCrypto::AES256Encrypt(plain, benchKey());
    RawEvp raw;
    std::vector<unsigned char> out;
    using Clock = std::chrono::steady_clock;
    Clock::duration wrapperTime {};
    Clock::duration rawTime {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // t1 both ends the wrapper's share and starts the raw one, so no time between the two goes
        // uncounted.
        benchmark::DoNotOptimize(encrypt ? VHDataCrypto::AES256Encrypt(input, benchKey())
                                         : VHDataCrypto::AES256Decrypt(input, benchKey()));
        const auto t1 = Clock::now();
        if (freshRawBuffer) {
            // Plain new[] leaves the bytes uninitialised, so no zeroing is timed. The buffer is
            // freed at the end of this block, before t2, so raw EVP pays for the release as well.
            std::unique_ptr<unsigned char[]> fresh(new unsigned char[size_t(input.size()) + 16]);
            benchmark::DoNotOptimize(raw.run(encrypt, input, fresh.get()));
        } else {
            benchmark::DoNotOptimize(raw.run(encrypt, input, out));
        }
        const auto t2 = Clock::now();
        wrapperTime += t1 - t0;
        rawTime += t2 - t1;
    }
    // Both sums use the same clock tick, so their counts divide directly: 206 ms against 200 ms
    // gives 1.03.
    state.counters["wrapper_over_raw"] = double(wrapperTime.count()) / double(rawTime.count());
}

void EncryptRatio(benchmark::State &state)
{
    Ratio(state, true);
}

void DecryptRatio(benchmark::State &state)
{
    Ratio(state, false);
}

void EncryptRatioFreshRawBuffer(benchmark::State &state)
{
    Ratio(state, true, true);
}

void DecryptRatioFreshRawBuffer(benchmark::State &state)
{
    Ratio(state, false, true);
}

void StreamEncrypt128KiBChunks(benchmark::State &state)
{
    // The attachment path: one stream, 128 KiB pieces into a fixed buffer.
    constexpr qsizetype chunk = 131072;
    const QByteArray plain = pattern(state.range(0));
    // Sized for the largest piece and overwritten by every update and by finish; the ciphertext is
    // not kept.
    QByteArray buffer(qsizetype(VHCipherStream::outputLength(chunk)), Qt::Uninitialized);
    VHCipherStream stream;
    for (auto _ : state) {
        if (!stream.start(VHCipherStream::Operation::Encrypt, benchKey()))
            state.SkipWithError("start failed");
        qint64 written = 0;
        // 16 MiB makes 128 pieces. The std::min shortens the last piece when the length is not a
        // multiple of the chunk.
        for (qsizetype at = 0; at < plain.size(); at += chunk) {
            if (!stream.update(QByteArrayView(plain).sliced(at, std::min(chunk, plain.size() - at)),
                    buffer.data(), &written))
                state.SkipWithError("update failed");
        }
        if (!stream.finish(buffer.data(), &written))
            state.SkipWithError("finish failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    setBytes(state, state.range(0));
}

// Calls OpenSSL directly, which gives the bare cost of deriving 32 bytes to set beside
// UnlockWithPassword.
void PBKDF2_10000Rounds(benchmark::State &state)
{
    const QByteArray password("correct horse battery staple");
    const QByteArray salt = pattern(32);
    unsigned char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 10000, EVP_sha256(),
            32, out));
    }
}

void UnlockWithPassword(benchmark::State &state)
{
    // The whole unlock: PBKDF2 at 10000 rounds, two decryptions and SHA-1.
    VHCrypto crypto;
    const QString password = QStringLiteral("correct horse battery staple");
    // Generated once before the loop, so that only the unlocking is timed.
    const QJsonObject assets = *crypto.generateEncryptionAssets(password);
    for (auto _ : state) {
        if (!crypto.setPassword(password, assets))
            state.SkipWithError("unlock failed");
    }
}

// The index goes into the title, username, password and address, so no two items serialise alike.
// The 700 characters of notes make up most of each item's size.
VHItemList makeItems(int count)
{
    VHItemList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Login %1 at example.org").arg(i), 1001, i);
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.org").arg(i));
        item->setField(QStringLiteral("password"), QStringLiteral("pw-%1-Zx9!qR7#mK2$").arg(i));
        item->setField(QStringLiteral("url"), QStringLiteral("https://login.example.org/account/%1").arg(i));
        item->setField(QStringLiteral("notes"), QString(700, QLatin1Char('n')));
        items.append(item);
    }
    return items;
}

// One instance shared by the item benchmarks. The first call creates the assets and unlocks; later
// calls find the master key present and skip that. A failed unlock ends the program, since neither
// benchmark can work without the key.
VHCrypto &unlockedCrypto()
{
    static VHCrypto crypto;
    if (!crypto.hasMasterKey()) {
        const QString password = QStringLiteral("bench");
        const QJsonObject assets = *crypto.generateEncryptionAssets(password);
        if (!crypto.setPassword(password, assets))
            qFatal("bench unlock failed");
    }
    return crypto;
}

void ItemsWrite10000(benchmark::State &state)
{
    // Serialise and encrypt 10,000 items of about 1 KB, as the store writes item files.
    const VHItemList items = makeItems(10000);
    VHCrypto &crypto = unlockedCrypto();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Reset on every pass, so the average below covers one pass over the items and not the sum
        // of all passes.
        bytes = 0;
        for (const VHItemPtr &item : items) {
            const std::optional<QByteArray> file = crypto.encryptDataWithMasterPassword(item->toJSON());
            bytes += file ? file->size() : 0;
            benchmark::DoNotOptimize(file);
        }
    }
    // One iteration handles all 10,000 items, so a reported 50 ms means 5 microseconds per item.
    state.counters["avg_file_bytes"] = double(bytes) / 10000.0;
}

void ItemsRead10000(benchmark::State &state)
{
    // Decrypt and parse 10,000 item files, as the loader reads them.
    VHCrypto &crypto = unlockedCrypto();
    QList<QByteArray> files;
    // The files are encrypted before timing starts, so the loop measures only decrypting and
    // parsing.
    for (const VHItemPtr &item : makeItems(10000))
        files.append(*crypto.encryptDataWithMasterPassword(item->toJSON()));
    for (auto _ : state) {
        for (const QByteArray &file : files) {
            const std::optional<QByteArray> json = crypto.decryptDataWithMasterPassword(file);
            // A failed decryption gives a null item without trying to parse, so both kinds of
            // failure end in the one check below.
            VHItemPtr item = json ? VHItem::fromJSON(*json) : nullptr;
            if (!item)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(item);
        }
    }
}

constexpr int64_t KiB = 1024;

} // namespace

// The arguments reach the functions as state.range(0) in bytes: 4096, 131072 and 16777216. The
// wrapper and raw benchmarks must keep the same sizes for their lines to be comparable.
BENCHMARK(WrapperEncrypt)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(RawEvpEncrypt)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(WrapperDecrypt)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(RawEvpDecrypt)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(EncryptRatio)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(DecryptRatio)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(EncryptRatioFreshRawBuffer)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(DecryptRatioFreshRawBuffer)->Arg(4 * KiB)->Arg(128 * KiB)->Arg(16 * 1024 * KiB);
BENCHMARK(StreamEncrypt128KiBChunks)->Arg(16 * 1024 * KiB);
BENCHMARK(PBKDF2_10000Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(UnlockWithPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsWrite10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsRead10000)->Unit(benchmark::kMillisecond);

// Expands to the main function, which runs the benchmarks registered above.
BENCHMARK_MAIN();
