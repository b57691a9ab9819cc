// replace.h: replacing a file's content as a whole, so that a reader sees
// either the old bytes or the new ones, never a part.
//
// The new bytes go to a temporary file in the target's folder, which takes
// the target's place by rename once it is complete and on disk:
//  - a symbolic link is followed (and a chain of them): the file it points
//    at is replaced and the link stays a link; a dangling link gets its
//    target created;
//  - the new file keeps the permission bits, owner and group of the file it
//    replaces (owner and group as far as the system lets this process give
//    them away); a new file gets 0666 narrowed by the umask;
//  - other hard links of a replaced file keep its old content: they name the
//    old file, which the rename takes away from this name only;
//  - the temporary has no name while it is written where the file system
//    allows it (nothing is left if the program dies), and is named
//    ".w3dsave.PID.N" only for the moment before the rename, or throughout
//    on file systems without unnamed files. Named temporaries whose process
//    is gone are removed by the next replacement in the same folder.
#pragma once

#include <string>

struct Replace_t {
    int Fd = -1;         // the temporary, open for writing
    std::string Target;  // the file replaced, links followed
    std::string Temp;    // the temporary's name; empty while it has none
};

// Creates the temporary for FileName. False, with errno set and nothing
// created, when it cannot be made (no such folder, no permission, too many
// links).
bool REPLACE_Open(const char *FileName, Replace_t *r);

// Puts the written temporary in the target's place: mode and owner, data to
// disk, rename. False, with the temporary removed and the target as it was,
// when any step fails.
bool REPLACE_Commit(Replace_t *r);

// Closes and removes the temporary; the target stays as it was.
void REPLACE_Abandon(Replace_t *r);
