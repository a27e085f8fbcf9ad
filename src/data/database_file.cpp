// Conversion of files of the earlier format, and the engine file layer ("VFS") that reads them: for
// the main database file every offset is moved by the header size, so the engine's image starts
// right after the header text; journals and temporary files pass through unchanged. Memory-mapped
// reads and the shared-memory log mode are not offered, so every read and write goes through the
// offset.
#include "data/database_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/format_text.h"
#include "data/database.h"

const char kDbLegacyHeaderText[kDbLegacyHeaderSize] = "** This file contains an Lumo   3.4 database **";
constexpr int kDbHeaderSize = kDbLegacyHeaderSize;
#define kDbHeaderText kDbLegacyHeaderText

namespace {

struct HeaderFile {
    sqlite3_file base;    // our methods
    sqlite3_file* real;   // the platform file, stored right after this record
    int isMain;           // main database: offsets move by the header size
    int hasHeader;        // the header text is on disk
    int foreign;          // the file has content that does not start with the header text
};

sqlite3_vfs* RealVfs();

sqlite3_file* Real(sqlite3_file* f) { return ((HeaderFile*)f)->real; }

int HfClose(sqlite3_file* f)
{
    sqlite3_file* real = Real(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int HfRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    HeaderFile* h = (HeaderFile*)f;
    if (!h->isMain) return h->real->pMethods->xRead(h->real, buffer, amount, offset);
    if (h->foreign) {  // zeros carry no database signature: the engine answers "not a database"
        std::memset(buffer, 0, amount);
        return SQLITE_OK;
    }
    return h->real->pMethods->xRead(h->real, buffer, amount, offset + kDbHeaderSize);
}

int HfWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    HeaderFile* h = (HeaderFile*)f;
    if (!h->isMain) return h->real->pMethods->xWrite(h->real, buffer, amount, offset);
    if (h->foreign) return SQLITE_IOERR_WRITE;
    if (!h->hasHeader) {
        int rc = h->real->pMethods->xWrite(h->real, kDbHeaderText, kDbHeaderSize, 0);
        if (rc != SQLITE_OK) return rc;
        h->hasHeader = 1;
    }
    return h->real->pMethods->xWrite(h->real, buffer, amount, offset + kDbHeaderSize);
}

int HfTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    HeaderFile* h = (HeaderFile*)f;
    if (!h->isMain) return h->real->pMethods->xTruncate(h->real, size);
    if (h->foreign) return SQLITE_IOERR_TRUNCATE;
    return h->real->pMethods->xTruncate(h->real, h->hasHeader ? size + kDbHeaderSize : 0);
}

int HfSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }

int HfFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    HeaderFile* h = (HeaderFile*)f;
    int rc = h->real->pMethods->xFileSize(h->real, size);
    if (rc == SQLITE_OK && h->isMain && !h->foreign) *size = *size > kDbHeaderSize ? *size - kDbHeaderSize : 0;
    return rc;
}

int HfLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int HfUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int HfCheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }

int HfFileControl(sqlite3_file* f, int op, void* arg)
{
    HeaderFile* h = (HeaderFile*)f;
    if (op == SQLITE_FCNTL_SIZE_HINT && h->isMain) {
        sqlite3_int64 hint = *(sqlite3_int64*)arg + kDbHeaderSize;
        return h->real->pMethods->xFileControl(h->real, op, &hint);
    }
    return h->real->pMethods->xFileControl(h->real, op, arg);
}

int HfSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }

int HfDeviceCharacteristics(sqlite3_file* f)
{
    HeaderFile* h = (HeaderFile*)f;
    int caps = h->real->pMethods->xDeviceCharacteristics(h->real);
    // Shifted pages no longer line up with the device's sectors.
    if (h->isMain)
        caps &= ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K | SQLITE_IOCAP_ATOMIC2K |
                  SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K | SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K |
                  SQLITE_IOCAP_ATOMIC64K | SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_BATCH_ATOMIC);
    return caps;
}

const sqlite3_io_methods kHeaderMethods = {
    1, HfClose, HfRead, HfWrite, HfTruncate, HfSync, HfFileSize, HfLock, HfUnlock, HfCheckReservedLock,
    HfFileControl, HfSectorSize, HfDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Reads the start of a freshly opened main file: empty, ours, or foreign.
void ClassifyMainFile(HeaderFile* h)
{
    sqlite3_int64 size = 0;
    if (h->real->pMethods->xFileSize(h->real, &size) != SQLITE_OK || size == 0) return;
    char head[kDbHeaderSize];
    if (size >= kDbHeaderSize && h->real->pMethods->xRead(h->real, head, kDbHeaderSize, 0) == SQLITE_OK &&
        std::memcmp(head, kDbHeaderText, kDbHeaderSize) == 0) {
        h->hasHeader = 1;
    } else {
        h->foreign = 1;
    }
}

int HvOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    HeaderFile* h = (HeaderFile*)f;
    std::memset(h, 0, sizeof *h);
    h->real = (sqlite3_file*)(h + 1);
    sqlite3_vfs* real = RealVfs();
    int rc = real->xOpen(real, name, h->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (h->real->pMethods) h->real->pMethods->xClose(h->real);
        f->pMethods = nullptr;
        return rc;
    }
    h->isMain = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (h->isMain) ClassifyMainFile(h);
    f->pMethods = &kHeaderMethods;
    return SQLITE_OK;
}

int HvDelete(sqlite3_vfs*, const char* name, int syncDir) { return RealVfs()->xDelete(RealVfs(), name, syncDir); }
int HvAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return RealVfs()->xAccess(RealVfs(), name, flags, out); }
int HvFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return RealVfs()->xFullPathname(RealVfs(), name, n, out);
}
void* HvDlOpen(sqlite3_vfs*, const char* name) { return RealVfs()->xDlOpen(RealVfs(), name); }
void HvDlError(sqlite3_vfs*, int n, char* out) { RealVfs()->xDlError(RealVfs(), n, out); }
void (*HvDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return RealVfs()->xDlSym(RealVfs(), handle, symbol); }
void HvDlClose(sqlite3_vfs*, void* handle) { RealVfs()->xDlClose(RealVfs(), handle); }
int HvRandomness(sqlite3_vfs*, int n, char* out) { return RealVfs()->xRandomness(RealVfs(), n, out); }
int HvSleep(sqlite3_vfs*, int micros) { return RealVfs()->xSleep(RealVfs(), micros); }
int HvCurrentTime(sqlite3_vfs*, double* out) { return RealVfs()->xCurrentTime(RealVfs(), out); }
int HvGetLastError(sqlite3_vfs*, int n, char* out)
{
    return RealVfs()->xGetLastError ? RealVfs()->xGetLastError(RealVfs(), n, out) : 0;
}
int HvCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    sqlite3_vfs* real = RealVfs();
    if (real->iVersion >= 2 && real->xCurrentTimeInt64) return real->xCurrentTimeInt64(real, out);
    double days = 0;
    int rc = real->xCurrentTime(real, &days);
    *out = (sqlite3_int64)(days * 86400000.0);
    return rc;
}

sqlite3_vfs* savedRealVfs = nullptr;
sqlite3_vfs headerVfs;

sqlite3_vfs* RealVfs() { return savedRealVfs; }

}  // namespace

const char* DbLegacyVfsName()
{
    static const char kName[] = "lumo-header";
    if (!savedRealVfs) {
        sqlite3_initialize();
        savedRealVfs = sqlite3_vfs_find(nullptr);
        headerVfs = sqlite3_vfs();
        headerVfs.iVersion = 2;
        headerVfs.szOsFile = (int)sizeof(HeaderFile) + savedRealVfs->szOsFile;
        headerVfs.mxPathname = savedRealVfs->mxPathname;
        headerVfs.zName = kName;
        headerVfs.xOpen = HvOpen;
        headerVfs.xDelete = HvDelete;
        headerVfs.xAccess = HvAccess;
        headerVfs.xFullPathname = HvFullPathname;
        headerVfs.xDlOpen = HvDlOpen;
        headerVfs.xDlError = HvDlError;
        headerVfs.xDlSym = HvDlSym;
        headerVfs.xDlClose = HvDlClose;
        headerVfs.xRandomness = HvRandomness;
        headerVfs.xSleep = HvSleep;
        headerVfs.xCurrentTime = HvCurrentTime;
        headerVfs.xGetLastError = HvGetLastError;
        headerVfs.xCurrentTimeInt64 = HvCurrentTimeInt64;
        sqlite3_vfs_register(&headerVfs, 0);
    }
    return kName;
}

namespace {

// Stops the process at a numbered step of the conversion when the test environment asks for it, so
// tests can show that a kill at any step loses nothing.
void ConversionStep(int step)
{
    const char* stop = std::getenv("LUMO_TEST_DB_CONVERT_STOP");
    if (stop && std::atoi(stop) == step) _exit(86);
}

// 1 when the first bytes of the file are the earlier format's header text.
int HasLegacyHeader(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char head[kDbLegacyHeaderSize];
    ssize_t n = pread(fd, head, sizeof head, 0);
    close(fd);
    return n == (ssize_t)sizeof head && std::memcmp(head, kDbLegacyHeaderText, sizeof head) == 0;
}

int SyncPath(const char* path, int flags)
{
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Copies the image behind the header text into dest and syncs it. 1 on success.
int CopyImage(const char* source, const char* dest)
{
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    int out = open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return 0;
    }
    int ok = 1;
    char buffer[65536];
    off_t at = kDbLegacyHeaderSize;
    for (;;) {
        ssize_t n = pread(in, buffer, sizeof buffer, at);
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, (size_t)(n - done));
            if (w <= 0) {
                ok = 0;
                break;
            }
            done += w;
        }
        if (!ok) break;
        at += n;
    }
    if (ok && fsync(out) != 0) ok = 0;
    close(in);
    if (close(out) != 0) ok = 0;
    return ok;
}

// Opens a file of the earlier format through its file layer and reads its schema, which rolls back
// a transaction a killed process left in its journal. 1 when the engine reads the file.
int SettleLegacyFile(const char* path, char* error, int errorLength)
{
    sqlite3* engine = nullptr;
    int rc = sqlite3_open_v2(path, &engine, SQLITE_OPEN_READWRITE, DbLegacyVfsName());
    if (rc == SQLITE_OK) rc = sqlite3_exec(engine, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) DbCopyEngineMessage(error, errorLength, engine ? sqlite3_errmsg(engine) : sqlite3_errstr(rc));
    sqlite3_close(engine);
    return rc == SQLITE_OK;
}

// 1 when dest holds exactly the image behind the header text of source.
int SameImage(const char* source, const char* dest)
{
    int a = open(source, O_RDONLY | O_CLOEXEC), b = open(dest, O_RDONLY | O_CLOEXEC);
    int same = a >= 0 && b >= 0;
    char x[65536], y[65536];
    for (off_t at = 0; same;) {
        ssize_t n = pread(a, x, sizeof x, at + kDbLegacyHeaderSize), m = pread(b, y, sizeof y, at);
        if (n != m || n < 0 || std::memcmp(x, y, (size_t)n) != 0) same = 0;
        if (n <= 0) break;
        at += n;
    }
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return same;
}

// Marks the copied image as this system's with the standard file layer. The mark is not needed to
// use the file, so a copy the engine cannot write to is still taken.
void MarkCopy(const char* path)
{
    sqlite3* engine = nullptr;
    if (sqlite3_open_v2(path, &engine, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        char sql[64];
        FormatText(sql, "pragma application_id = %d", kDbApplicationId);
        sqlite3_exec(engine, sql, nullptr, nullptr, nullptr);
    }
    sqlite3_close(engine);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int PrepareDatabaseFile(const char* path, char* error, int errorLength)
{
    if (!path || !path[0] || !HasLegacyHeader(path)) return 1;
    std::string temporary = std::string(path) + ".convert";
    std::remove(temporary.c_str());  // what an interrupted conversion left
    std::remove((temporary + "-journal").c_str());
    ConversionStep(1);
    if (!SettleLegacyFile(path, error, errorLength)) return 0;
    ConversionStep(2);
    if (!CopyImage(path, temporary.c_str()) || !SameImage(path, temporary.c_str())) {
        std::remove(temporary.c_str());
        DbCopyOwnMessage(error, errorLength, "unable to convert database file");
        return 0;
    }
    ConversionStep(3);
    MarkCopy(temporary.c_str());
    if (!SyncPath(temporary.c_str(), O_RDONLY)) {
        std::remove(temporary.c_str());
        DbCopyOwnMessage(error, errorLength, "unable to convert database file");
        return 0;
    }
    ConversionStep(4);
    if (std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        DbCopyOwnMessage(error, errorLength, "unable to convert database file");
        return 0;
    }
    SyncPath(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    ConversionStep(5);
    return 1;
}
