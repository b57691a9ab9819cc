// replace.cpp: output files through a temporary in their folder, or in
// place, and the run's inputs that no output may take.
#include "world/replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static std::string REPLACE_Folder(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

static const char TempPrefix[] = ".w3dsave.";

// The name of this process's next temporary in the target's folder.
static std::string REPLACE_TempName(const Replace_t *r) {
    static unsigned serial = 0;
    return REPLACE_Folder(r->Target) + TempPrefix + std::to_string((long)getpid()) + "." +
           std::to_string(serial++);
}


// FileName with every symbolic link on its last component followed; the
// result may not exist yet (a dangling link names the file to create).
static bool REPLACE_FollowLinks(const char *FileName, std::string &target) {
    target = FileName;
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = '\0';
        target = link[0] == '/' ? std::string(link) : REPLACE_Folder(target) + link;
    }
    errno = ELOOP;
    return false;
}

// What makes two names one file: device and inode of an existing file; of
// a name that does not exist yet, its folder's and the last component.
struct ReplaceId_t {
    dev_t Dev;
    ino_t Ino;
    std::string Name;
};

struct ReplaceNoted_t {
    ReplaceId_t Id;
    std::string Given;       // the name as the run gave it
    const Replace_t *Owner;  // the open output; nullptr for an input
};

static std::vector<ReplaceNoted_t> Noted;

static bool REPLACE_Identify(const std::string &path, ReplaceId_t &id) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id = {info.st_dev, info.st_ino, ""};
        return true;
    }
    std::string folder = REPLACE_Folder(path);
    if (errno != ENOENT || stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino, path.substr(folder.size())};
    return true;
}

static bool REPLACE_Same(const ReplaceId_t &a, const ReplaceId_t &b) {
    return a.Dev == b.Dev && a.Ino == b.Ino && a.Name == b.Name;
}

static void REPLACE_Unregister(const Replace_t *r) {
    for (size_t i = Noted.size(); i-- > 0;)
        if (Noted[i].Owner == r) Noted.erase(Noted.begin() + (long)i);
}

// The input or open output that `path` is, or nullptr.
static const ReplaceNoted_t *REPLACE_Taken(const std::string &path, ReplaceId_t &id) {
    if (!REPLACE_Identify(path, id)) return nullptr;
    for (const ReplaceNoted_t &noted : Noted)
        if (REPLACE_Same(noted.Id, id)) return &noted;
    return nullptr;
}

// Why `name` may not be an output; the other name is given where it differs.
static std::string REPLACE_TakenWhy(const ReplaceNoted_t &noted, const char *name) {
    std::string other = noted.Given == name ? "" : " (" + noted.Given + ")";
    return noted.Owner ? "is one of this run's outputs already" + other
                       : "is one of this run's inputs" + other;
}

void REPLACE_NoteInput(const char *FileName) {
    struct stat info;
    if (!FileName || stat(FileName, &info) != 0 || S_ISCHR(info.st_mode)) return;
    Noted.push_back({{info.st_dev, info.st_ino, ""}, FileName, nullptr});
}

void REPLACE_ForgetInputs() {
    for (size_t i = Noted.size(); i-- > 0;)
        if (!Noted[i].Owner) Noted.erase(Noted.begin() + (long)i);
}

bool REPLACE_CheckOutput(const char *FileName, std::string &Error) {
    ReplaceId_t id;
    const ReplaceNoted_t *taken = REPLACE_Taken(FileName, id);
    if (!taken) return true;
    Error = REPLACE_TakenWhy(*taken, FileName);
    return false;
}

// Removes the named temporaries in `folder` whose process no longer runs:
// what a save that was killed before its rename left behind.
static void REPLACE_RemoveStale(const std::string &folder) {
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (dirent *entry = readdir(dir)) {
        long pid;
        unsigned serial;
        char end;
        if (std::strncmp(entry->d_name, TempPrefix, sizeof TempPrefix - 1) != 0 ||
            std::sscanf(entry->d_name + sizeof TempPrefix - 1, "%ld.%u%c", &pid, &serial, &end) != 2)
            continue;
        if (pid <= 0 || pid == (long)getpid()) continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue; // alive, or not ours to judge
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// A named temporary in the target's folder that no one else holds.
static int REPLACE_CreateNamed(Replace_t *r) {
    for (int attempt = 0; attempt < 100; attempt++) {
        r->Temp = REPLACE_TempName(r);
        int fd = open(r->Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) r->Temp.clear();
            return fd;
        }
    }
    r->Temp.clear();
    return -1;
}

// Gives the temporary the permission bits, owner and group of the file it
// replaces. An owner this process may not give away stays its own.
static void REPLACE_KeepAttributes(const Replace_t *r) {
    struct stat old;
    if (stat(r->Target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    fchmod(r->Fd, old.st_mode & 07777);
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(r->Fd, old.st_uid, old.st_gid) != 0 && fchown(r->Fd, (uid_t)-1, old.st_gid) == 0)
        fchmod(r->Fd, old.st_mode & 07777); // a change of group may clear set-id bits
}

static bool REPLACE_Failed(Replace_t *r, int cause, const std::string &why = "") {
    r->Error = why.empty() ? std::strerror(cause) : why;
    errno = cause;
    return false;
}

// An existing target that is no regular file, opened where it is.
static bool REPLACE_OpenInPlace(Replace_t *r, const struct stat &info) {
    if (S_ISDIR(info.st_mode)) return REPLACE_Failed(r, EISDIR);
    if (S_ISSOCK(info.st_mode)) return REPLACE_Failed(r, ENXIO, "is a socket, not a file to write");
    r->Fd = open(r->Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (r->Fd < 0) return REPLACE_Failed(r, errno);
    r->InPlace = true;
    return true;
}

// The temporary beside the target.
static bool REPLACE_OpenTemp(Replace_t *r) {
    std::string folder = REPLACE_Folder(r->Target);
    REPLACE_RemoveStale(folder);
    // An unnamed temporary is named through /proc before the rename.
    if (access("/proc/self/fd", X_OK) == 0)
        r->Fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    else
        errno = EOPNOTSUPP;
    if (r->Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        r->Fd = REPLACE_CreateNamed(r); // no unnamed files here
    if (r->Fd < 0) return REPLACE_Failed(r, errno);
    REPLACE_KeepAttributes(r);
    return true;
}

bool REPLACE_Open(const char *FileName, Replace_t *r) {
    REPLACE_Unregister(r);
    r->Fd = -1;
    r->Temp.clear();
    r->InPlace = false;
    r->Error.clear();
    // What is no regular file is opened by its name as given, so that the
    // system's own links (/dev/stdout to a pipe) lead where they should.
    struct stat info;
    bool exists = stat(FileName, &info) == 0;
    bool inPlace = exists && !S_ISREG(info.st_mode);
    r->Target = FileName;
    if (!inPlace && !REPLACE_FollowLinks(FileName, r->Target)) return REPLACE_Failed(r, errno);
    ReplaceId_t id;
    if (const ReplaceNoted_t *taken = REPLACE_Taken(r->Target, id))
        return REPLACE_Failed(r, EEXIST, REPLACE_TakenWhy(*taken, FileName));
    bool ok = inPlace ? REPLACE_OpenInPlace(r, info) : REPLACE_OpenTemp(r);
    // Outputs that share a character device (two onto /dev/null) lose
    // nothing; any other shared target would lose one of them.
    if (ok && !(exists && S_ISCHR(info.st_mode)) && REPLACE_Identify(r->Target, id))
        Noted.push_back({id, FileName, r});
    return ok;
}

bool REPLACE_Write(Replace_t *r, const void *Data, size_t Size) {
    const char *bytes = (const char *)Data;
    while (Size > 0) {
        // No retry after EINTR: only a signal that ends the program
        // interrupts a write, and a stalled reader must not hold it.
        ssize_t n = write(r->Fd, bytes, Size);
        if (n < 0) return REPLACE_Failed(r, errno);
        if (n == 0) return REPLACE_Failed(r, EIO);
        bytes += n;
        Size -= (size_t)n;
    }
    return true;
}

// Gives an unnamed temporary its name, for the rename.
static bool REPLACE_Name(Replace_t *r) {
    if (!r->Temp.empty()) return true;
    std::string proc = "/proc/self/fd/" + std::to_string(r->Fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = REPLACE_TempName(r);
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            r->Temp = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Data to disk and a name for the temporary: all that may fail before the
// rename. In place, the target is only closed.
static bool REPLACE_Prepare(Replace_t *r) {
    if (r->InPlace) {
        int fd = r->Fd;
        r->Fd = -1;
        return close(fd) == 0 || REPLACE_Failed(r, errno);
    }
    bool ok = (fsync(r->Fd) == 0 || REPLACE_Failed(r, errno)) &&
              (REPLACE_Name(r) || REPLACE_Failed(r, errno));
    if (close(r->Fd) != 0 && ok) ok = REPLACE_Failed(r, errno);
    r->Fd = -1;
    return ok;
}

static bool REPLACE_Rename(Replace_t *r) {
    if (r->InPlace || std::rename(r->Temp.c_str(), r->Target.c_str()) == 0) {
        r->Temp.clear();
        REPLACE_Unregister(r);
        return true;
    }
    return REPLACE_Failed(r, errno);
}

bool REPLACE_Commit(Replace_t *r) {
    bool ok = REPLACE_Prepare(r) && REPLACE_Rename(r);
    if (!ok) REPLACE_Abandon(r);
    return ok;
}

// Exchanges two names at once; EINVAL where the system cannot (the web
// build's libc has no such call).
static int REPLACE_Exchange(const char *first, const char *second) {
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
#else
    (void)first, (void)second;
    errno = EINVAL;
    return -1;
#endif
}

// Puts a's temporary in its target's place so that the step can be taken
// back: an existing target is exchanged with the temporary, whose name then
// holds the old content. `undo` tells how to take it back: 1 exchange
// again, 2 remove the new target, 0 nothing to do (in place).
static bool REPLACE_RenameUndoably(Replace_t *a, int &undo) {
    undo = 0;
    if (a->InPlace) return true;
    if (REPLACE_Exchange(a->Temp.c_str(), a->Target.c_str()) == 0) {
        undo = 1;
        return true;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return REPLACE_Failed(a, errno);
    // No old target, or no exchange on this file system: a plain rename,
    // which a missing old target lets take back.
    struct stat info;
    bool existed = lstat(a->Target.c_str(), &info) == 0;
    if (std::rename(a->Temp.c_str(), a->Target.c_str()) != 0) return REPLACE_Failed(a, errno);
    a->Temp.clear();
    undo = existed ? 0 : 2;
    return true;
}

bool REPLACE_CommitBoth(Replace_t *a, Replace_t *b) {
    int undo = 0;
    bool ok = REPLACE_Prepare(a) && REPLACE_Prepare(b) && REPLACE_RenameUndoably(a, undo);
    if (ok && !REPLACE_Rename(b)) {
        ok = false;
        a->Error = b->Error; // the cause is the second one's; keep it on both
        int cause = errno;
        if (undo == 1) REPLACE_Exchange(a->Temp.c_str(), a->Target.c_str());
        if (undo == 2) unlink(a->Target.c_str());
        errno = cause;
    }
    if (!ok) {
        REPLACE_Abandon(a);
        REPLACE_Abandon(b);
        return false;
    }
    if (undo == 1) unlink(a->Temp.c_str()); // the old content, exchanged out
    a->Temp.clear();
    REPLACE_Unregister(a);
    return true;
}

void REPLACE_Abandon(Replace_t *r) {
    int error = errno;
    if (r->Fd >= 0) close(r->Fd);
    if (!r->InPlace && !r->Temp.empty()) unlink(r->Temp.c_str());
    r->Fd = -1;
    r->Temp.clear();
    REPLACE_Unregister(r);
    errno = error;
}
