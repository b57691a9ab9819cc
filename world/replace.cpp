// replace.cpp: replacing a file through a temporary in its folder.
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

bool REPLACE_Open(const char *FileName, Replace_t *r) {
    r->Fd = -1;
    r->Temp.clear();
    if (!REPLACE_FollowLinks(FileName, r->Target)) return false;
    std::string folder = REPLACE_Folder(r->Target);
    REPLACE_RemoveStale(folder);
    // An unnamed temporary is named through /proc before the rename.
    if (access("/proc/self/fd", X_OK) == 0)
        r->Fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    else
        errno = EOPNOTSUPP;
    if (r->Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        r->Fd = REPLACE_CreateNamed(r); // no unnamed files here
    if (r->Fd < 0) return false;
    REPLACE_KeepAttributes(r);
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

bool REPLACE_Commit(Replace_t *r) {
    bool ok = fsync(r->Fd) == 0 && REPLACE_Name(r);
    ok = close(r->Fd) == 0 && ok;
    r->Fd = -1;
    ok = ok && std::rename(r->Temp.c_str(), r->Target.c_str()) == 0;
    if (!ok) REPLACE_Abandon(r);
    return ok;
}

void REPLACE_Abandon(Replace_t *r) {
    int error = errno;
    if (r->Fd >= 0) close(r->Fd);
    if (!r->Temp.empty()) unlink(r->Temp.c_str());
    r->Fd = -1;
    r->Temp.clear();
    errno = error;
}
