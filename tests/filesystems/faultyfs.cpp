// A FUSE file system of faults for tst_faultyfiles: files whose size lies, whose reads fail or come
// back short, or whose bytes change between reads while their times stay, each beside plain copies
// of its versions (name.v1, name.v2, ...) and a file of what was done to it (name.zaehler).
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr off_t kMiB = 1 << 20;
constexpr off_t kSeam = 512 << 10; // the open's chunk size: its seams lie at multiples of it

enum class Code { Utf8, Windows1252 };

// A text of exactly size bytes, the same for the same seed: words with umlauts and characters of
// two, three and four bytes (or the Windows-1252 bytes of their like), lines ended by LF, CR, CR LF
// and runs of them, so that the line-break rule and the code-page rule both matter everywhere.
std::string MakeText(std::uint32_t seed, size_t size, Code code)
{
    static const char *const utf8Words[] = {"Grüße", "Straße", "Ärger", "über", "Bär", "5 €",  "naïve", "日本語",
                                            "Ω",     "😀",      "Zeile", "und",  "der", "Text", "öffnen"};
    // Octal escapes: a hex escape would take the letters after it too.
    static const char *const windows1252Words[] = {"Gr\374\337e", "Stra\337e", "\304rger",      "\374ber", "B\344r",
                                                   "5 \200",      "na\357ve",  "\204Zitat\223", "\205",    "\247 3",
                                                   "Zeile",       "und",       "der",           "Text",    "\366ffnen"};
    static const char *const breaks[] = {"\n", "\r", "\r\n", "\r\r\n", "\n\r", "\n\n"};
    const char *const *words = code == Code::Utf8 ? utf8Words : windows1252Words;
    constexpr size_t kWords = std::size(utf8Words);
    static_assert(kWords == std::size(windows1252Words));
    std::uint32_t state = seed;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    std::string text;
    text.reserve(size);
    for (;;) {
        const char *word = words[next(kWords)];
        const char *after = next(6) == 0 ? breaks[next(std::size(breaks))] : " ";
        if (text.size() + std::strlen(word) + std::strlen(after) > size)
            break;
        text += word;
        text += after;
    }
    while (text.size() < size) // the end in plain letters, so no sequence is cut off
        text += char('a' + text.size() % 26);
    return text;
}

// The same text with every ASCII letter's case turned: as long, as valid, and different in each line.
std::string CaseTurned(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// The case turned, and every thousandth letter made ÿ (0xFF, never UTF-8): as long, but Windows-1252.
std::string CaseTurnedAsWindows1252(std::string text)
{
    text = CaseTurned(std::move(text));
    size_t letters = 0;
    for (char &c : text) {
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && ++letters % 1000 == 0)
            c = '\xFF';
    }
    return text;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Writes bytes into a UTF-8 text at at, with plain letters around them in place of any sequence
// they would cut, so the text stays valid where the bytes are.
std::string Placed(std::string text, size_t at, const std::string &bytes)
{
    size_t from = at - 8, to = at + bytes.size() + 8;
    while (from > 0 && IsContinuation(text[from]))
        --from; // back to the lead of the sequence the room would cut
    while (to < text.size() && IsContinuation(text[to]))
        ++to;
    for (size_t i = from; i < to; ++i)
        text[i] = 'x';
    text.replace(at, bytes.size(), bytes);
    return text;
}

// What is done to reads of a file. A handle's bytes served count what its reads returned so far.
struct Faults {
    off_t reportedSize = -1; // what its status says; -1: the first version's size
    off_t failAt = -1; // a read that covers this byte fails with EIO
    int failOnly = 0; // 0: every read of it; n: only a handle's nth
    size_t shortReplies = 0; // each reply at most this long, shorter than asked, never ending on a seam
    off_t switchAfter = -1; // the second version once a handle served this many bytes
    off_t switchAfterReadOf = -1; // the second version once a read of this byte was served
    off_t flipEvery = 0; // the versions in turn, each for this many bytes a handle serves
    off_t growFrom = -1; // size and content: this many bytes and as many as the newest handle served
    bool madeAtEachRead = false; // the next version at each read from byte 0, as procfs and sysfs make theirs
};

// What the reads of a file met, over all its handles; name.zaehler shows them.
struct Counts {
    std::atomic<long long> opens{0}, reads{0}, bytes{0}, faults{0}, shortReplies{0}, switches{0};
};

struct FaultFile {
    std::string name;
    std::vector<std::string> versions;
    Faults faults;
    Counts counts;
    std::atomic<off_t> grown{0}; // bytes the newest handle served, for a growing file
};

std::vector<std::unique_ptr<FaultFile>> files;

// A fixed time for everything: a FUSE or network file system may change bytes without a new time.
constexpr timespec kTime{1700000000, 123456789};

enum class Kind { FaultFile, Version, Counts };

struct Node {
    Kind kind;
    FaultFile *file;
    size_t version; // for Kind::Version
    ino_t inode;
};

bool Find(const char *path, Node &node)
{
    if (*path != '/')
        return false;
    const std::string name(path + 1);
    for (size_t i = 0; i < files.size(); ++i) {
        FaultFile *file = files[i].get();
        const ino_t base = ino_t(i * 16 + 2);
        if (name == file->name) {
            node = {Kind::FaultFile, file, 0, base};
            return true;
        }
        if (name == file->name + ".zaehler") {
            node = {Kind::Counts, file, 0, base + 1};
            return true;
        }
        for (size_t v = 0; v < file->versions.size(); ++v) {
            if (name == file->name + ".v" + std::to_string(v + 1)) {
                node = {Kind::Version, file, v, base + 2 + v};
                return true;
            }
        }
    }
    return false;
}

off_t SizeNow(const FaultFile &file)
{
    const off_t content = off_t(file.versions.front().size());
    if (file.faults.growFrom >= 0)
        return std::min(content, file.faults.growFrom + file.grown.load());
    return file.faults.reportedSize >= 0 ? file.faults.reportedSize : content;
}

// An open file. Each open of a fault file starts afresh: its faults count this handle's reads.
struct Handle {
    Node node;
    std::mutex lock;
    off_t served = 0;
    int readsOfFailAt = 0;
    int readsFromStart = 0;
    bool switched = false;
    std::string counts; // name.zaehler as it was at its open
};

Handle &HandleOf(const fuse_file_info *fi) { return *reinterpret_cast<Handle *>(fi->fh); }

void *Init(fuse_conn_info *, fuse_config *config)
{
    // Every fstat asks the daemon, so it sees the size the file has now.
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->kernel_cache = 0;
    return nullptr;
}

int GetAttr(const char *path, struct stat *status, fuse_file_info *)
{
    *status = {};
    status->st_atim = status->st_mtim = status->st_ctim = kTime;
    status->st_uid = ::getuid();
    status->st_gid = ::getgid();
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        status->st_ino = 1;
        return 0;
    }
    Node node{};
    if (!Find(path, node))
        return -ENOENT;
    status->st_mode = S_IFREG | 0444;
    status->st_nlink = 1;
    status->st_ino = node.inode;
    switch (node.kind) {
    case Kind::FaultFile: status->st_size = SizeNow(*node.file); break;
    case Kind::Version: status->st_size = off_t(node.file->versions[node.version].size()); break;
    case Kind::Counts: status->st_size = 0; break; // read to its end, as procfs files are
    }
    return 0;
}

int ReadDir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    const auto add = [&](const std::string &name) { fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags(0)); };
    add(".");
    add("..");
    for (const auto &file : files) {
        add(file->name);
        add(file->name + ".zaehler");
        for (size_t v = 0; v < file->versions.size(); ++v)
            add(file->name + ".v" + std::to_string(v + 1));
    }
    return 0;
}

int Open(const char *path, fuse_file_info *fi)
{
    Node node{};
    if (!Find(path, node))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    auto handle = std::make_unique<Handle>();
    handle->node = node;
    FaultFile &file = *node.file;
    switch (node.kind) {
    case Kind::FaultFile:
        // Every read reaches the daemon, and a short reply reaches the program; and reads past
        // the size the file reports are served.
        fi->direct_io = 1;
        ++file.counts.opens;
        file.grown = 0;
        break;
    case Kind::Counts: {
        fi->direct_io = 1;
        const Counts &c = file.counts;
        handle->counts = "opens " + std::to_string(c.opens) + "\nreads " + std::to_string(c.reads) + "\nbytes "
                         + std::to_string(c.bytes) + "\nfaults " + std::to_string(c.faults) + "\nshort "
                         + std::to_string(c.shortReplies) + "\nswitches " + std::to_string(c.switches) + "\n";
        break;
    }
    case Kind::Version: break;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(handle.release());
    return 0;
}

int Release(const char *, fuse_file_info *fi)
{
    Handle *handle = &HandleOf(fi);
    if (handle->node.kind == Kind::FaultFile)
        handle->node.file->grown = 0; // unread, a growing file is as long as it starts
    delete handle;
    return 0;
}

int Serve(const std::string &bytes, off_t end, char *buffer, size_t size, off_t offset)
{
    const size_t n = offset < end ? std::min(size, size_t(end - offset)) : 0;
    if (n > 0)
        std::memcpy(buffer, bytes.data() + offset, n);
    return int(n);
}

int ReadFaultFile(Handle &handle, char *buffer, size_t size, off_t offset)
{
    FaultFile &file = *handle.node.file;
    const Faults &faults = file.faults;
    const std::lock_guard lock(handle.lock);
    ++file.counts.reads;
    const auto covers = [offset](off_t at, off_t length) { return at >= 0 && offset <= at && at < offset + length; };
    if (covers(faults.failAt, off_t(size))) {
        ++handle.readsOfFailAt;
        if (faults.failOnly == 0 || handle.readsOfFailAt == faults.failOnly) {
            ++file.counts.faults;
            return -EIO;
        }
    }
    size_t version = 0;
    if (faults.madeAtEachRead) {
        if (offset == 0 && ++handle.readsFromStart > 1)
            ++file.counts.switches;
        version = size_t(std::max(handle.readsFromStart - 1, 0)) % file.versions.size();
    } else if (faults.flipEvery > 0)
        version = size_t(handle.served / faults.flipEvery) % file.versions.size();
    else if (handle.switched)
        version = 1;
    const std::string &text = file.versions[version];
    const off_t content = off_t(text.size());
    const off_t end = faults.growFrom >= 0 ? std::min(content, faults.growFrom + file.grown.load()) : content;
    size_t n = offset < end ? std::min(size, size_t(end - offset)) : 0;
    if (faults.shortReplies > 0 && n > 1) {
        n = std::min(n, faults.shortReplies);
        if (n == size)
            --n;
        if ((offset + off_t(n)) % kSeam == 0 && n > 1)
            --n;
        if (n < size)
            ++file.counts.shortReplies;
    }
    if (n > 0)
        std::memcpy(buffer, text.data() + offset, n);
    const off_t before = handle.served;
    handle.served += off_t(n);
    file.counts.bytes += off_t(n);
    if (faults.growFrom >= 0)
        file.grown += off_t(n);
    if (faults.flipEvery > 0)
        file.counts.switches += handle.served / faults.flipEvery - before / faults.flipEvery;
    if (!handle.switched
        && ((faults.switchAfter >= 0 && handle.served >= faults.switchAfter)
            || covers(faults.switchAfterReadOf, off_t(n)))) {
        handle.switched = true;
        ++file.counts.switches;
    }
    return int(n);
}

int Read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    Handle &handle = HandleOf(fi);
    switch (handle.node.kind) {
    case Kind::FaultFile: return ReadFaultFile(handle, buffer, size, offset);
    case Kind::Version: {
        const std::string &text = handle.node.file->versions[handle.node.version];
        return Serve(text, off_t(text.size()), buffer, size, offset);
    }
    case Kind::Counts: return Serve(handle.counts, off_t(handle.counts.size()), buffer, size, offset);
    }
    return -EIO;
}

void Add(const char *name, std::vector<std::string> versions, Faults faults)
{
    auto file = std::make_unique<FaultFile>();
    file->name = name;
    file->versions = std::move(versions);
    file->faults = faults;
    files.push_back(std::move(file));
}

// The files. Where one has two versions, they are as long as each other and differ in every line.
void MakeFiles()
{
    const auto text = [](std::uint32_t seed, off_t size, Code code) { return MakeText(seed, size_t(size), code); };
    Add("richtig.txt", {text(1, 5 * kMiB + 5, Code::Utf8)}, {});
    Add("groesse-null.txt", {text(2, 3 * kMiB, Code::Utf8)}, {.reportedSize = 0});
    Add("zu-gross.txt", {text(3, 2 * kMiB + 1234, Code::Windows1252)}, {.reportedSize = 2 * kMiB + 300000});
    Add("zu-klein.txt", {text(4, 5 * kMiB / 2, Code::Utf8)}, {.reportedSize = kMiB});
    Add("fehler-anfang.txt", {text(5, 3 * kMiB, Code::Utf8)}, {.failAt = 0});
    Add("fehler-mitte.txt", {text(6, 40 * kMiB, Code::Utf8)}, {.failAt = 20 * kMiB + 12345});
    Add("fehler-ende.txt", {text(7, 3 * kMiB, Code::Windows1252)}, {.failAt = 3 * kMiB - 1});
    Add("fehler-zweites-lesen.txt", {text(8, 3 * kMiB, Code::Utf8)}, {.failAt = 1500000, .failOnly = 2});
    Add("kurz.txt", {text(9, 3 * kMiB, Code::Utf8)}, {.shortReplies = 4093});
    Add("kurz-1252.txt", {text(10, kMiB + 77, Code::Windows1252)}, {.shortReplies = 4093});

    const std::string first = text(11, 3 * kMiB, Code::Utf8);
    Add("wechsel-erstes-lesen.txt", {first, CaseTurnedAsWindows1252(first)}, {.switchAfter = 3 * kMiB / 2});
    const std::string second = text(12, 3 * kMiB, Code::Utf8);
    Add("wechsel-zweites-lesen.txt", {second, CaseTurned(second)}, {.switchAfter = 3 * kMiB * 3 / 2});

    // E0 A0 80 (U+0800) with its lead the last byte before the first seam; its first continuation
    // byte rewritten makes E0 80 80, an overlong form that no UTF-8 text holds.
    const off_t seamSize = 3 * kMiB / 2;
    std::string seam = Placed(text(13, seamSize, Code::Utf8), size_t(kSeam - 1), "\xE0\xA0\x80");
    std::string overlong = seam;
    overlong[size_t(kSeam)] = '\x80';
    Add("naht-erstes-lesen.txt", {seam, overlong}, {.switchAfterReadOf = kSeam});
    Add("naht-zweites-lesen.txt", {seam, overlong}, {.switchAfter = seamSize + 4096});

    // Five times as long as each version lasts, so each whole read meets the other version than
    // the read before in every piece.
    const std::string moving = text(14, 3000000, Code::Windows1252);
    Add("wechselt-immer.txt", {moving, CaseTurned(moving)}, {.flipEvery = 600000});
    Add("waechst.txt", {text(15, 4 * kMiB, Code::Utf8)}, {.growFrom = kMiB});

    // Made anew at each read, as the kernel's own files are: no two reads alike, each one whole.
    const std::string made = text(16, 1500, Code::Utf8);
    Add("erzeugt-null.txt", {made, CaseTurnedAsWindows1252(made)}, {.reportedSize = 0, .madeAtEachRead = true});
    const std::string line = text(17, 900, Code::Windows1252);
    Add("erzeugt-4096.txt", {line, CaseTurned(line)}, {.reportedSize = 4096, .madeAtEachRead = true});
}

} // namespace

int main(int argc, char *argv[])
{
    MakeFiles();
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.release = Release;
    operations.read = Read;
    return fuse_main(argc, argv, &operations, nullptr);
}
