// replace.h: writing a program's output files without destroying what they
// should not: replacing a file's content as a whole, so that a reader sees
// either the old bytes or the new ones, never a part; writing a device, FIFO
// or terminal in place; and refusing an output that is one of the run's own
// inputs, or another of its outputs.
//
// The new bytes of a regular file (or of a name that does not exist yet) go
// to a temporary file in the target's folder, which takes the target's place
// by rename once it is complete and on disk:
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
// An existing target that is no regular file (a character or block device,
// a FIFO, a terminal) is written where it is and never replaced, removed or
// renamed: opening a FIFO waits for its reader (a signal ends the wait with
// EINTR). A folder or a socket is refused.
//
// Files are the same when their device and inode are: a symbolic or hard
// link to an input is that input. A name that does not exist yet is the
// same as another such name in the same folder.
#pragma once

#include <cstddef>
#include <string>

struct Replace_t {
    int Fd = -1;          // the temporary (or the target, in place), open for writing
    std::string Target;   // the file replaced, links followed
    std::string Temp;     // the temporary's name; empty while it has none
    bool InPlace = false; // the target is written where it is (a device, a FIFO)
    std::string Error;    // the cause of the last failure, without the file's name
};

// Notes FileName as a file this run reads (a data file, a script), so that
// no output is opened onto it. A name that does not exist is not noted. A
// character device (a terminal, /dev/null) is never taken for an input: it
// holds no content that an output could destroy.
void REPLACE_NoteInput(const char *FileName);

// Forgets the inputs noted (for tests, which run many "runs" in a process).
void REPLACE_ForgetInputs();

// Refuses FileName as an output written without REPLACE_Open (a frame of a
// series, a screenshot): false with Error ("is one of this run's inputs",
// with the input's name where it differs) when it is an input noted.
bool REPLACE_CheckOutput(const char *FileName, std::string &Error);

// Opens the way to FileName: a temporary beside it, or the target itself
// when it is written in place. False with r->Error and errno set, and
// nothing created or opened, when FileName is an input noted or the output
// of another open Replace_t (unless both are one character device), a
// folder or a socket, or when the temporary cannot be made (no such
// folder, no permission, too many links).
bool REPLACE_Open(const char *FileName, Replace_t *r);

// Writes Size bytes; false with r->Error and errno set when they could not
// all be written (a full disk, a closed pipe, a signal while it waits).
bool REPLACE_Write(Replace_t *r, const void *Data, size_t Size);

// Puts the written temporary in the target's place: mode and owner, data to
// disk, rename (in place: closes the target). False, with the temporary
// removed, the target as it was and r->Error set, when any step fails.
bool REPLACE_Commit(Replace_t *r);

// Commits two outputs together or neither: when the second cannot take its
// place, the first gets its old content (or its absence) back. (A file
// system that cannot exchange two names atomically gives back only the
// absence of a first output that did not exist.)
bool REPLACE_CommitBoth(Replace_t *a, Replace_t *b);

// Closes and removes the temporary; the target stays as it was (in place:
// closes the target, which keeps what was written into it). Keeps errno.
void REPLACE_Abandon(Replace_t *r);
