// Files the user relies on are never rewritten in place: the new content goes
// to a temporary file in the same folder, is flushed to disk, and is renamed
// over the old name only on commit. A crash leaves the old file or the new
// one, never a mix; an abandoned AtomicFile removes its temporary file.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

namespace vq {

class AtomicFile {
public:
    AtomicFile();
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside target. mode is the permission of the
    // finished file (0600 for files that hold secrets).
    bool open(const std::string& target, unsigned mode = 0644);
    bool isOpen() const { return fp_ != nullptr; }
    bool write(std::string_view data);
    // From here on each full block is written by a thread of its own while
    // the caller fills the next: for large files written in one go. With
    // pushToDisk each block is started on its way to the disk as soon as it
    // is written (sync_file_range), so that commit's fsync has little left.
    // With written, the thread tells it the file's size once each block is
    // on file (out of stdio's buffer), for a reader that follows the file.
    void writeInBackground(bool pushToDisk = false, std::function<void(long long)> written = {});
    // The stdio stream, with everything written so far flushed into it.
    FILE* handle() {
        flushBuffer();
        waitForWrites();
        return fp_;
    }

    // Flushes, syncs and renames into place. With noReplace an existing
    // target is never overwritten and commit fails instead.
    bool commit(bool noReplace = false);
    void abandon();
    const std::string& target() const { return target_; }
    const std::string& tempName() const { return temp_; }
    const std::string& error() const { return error_; }

private:
    struct Background;
    bool flushBuffer();
    // Waits until the background thread has written what it was handed.
    void waitForWrites();
    void stopBackground();

    FILE* fp_ = nullptr;
    bool failed_ = false;
    std::string buf_;  // writes are gathered here and handed to stdio in large blocks
    std::string target_, temp_, error_;
    std::unique_ptr<Background> bg_;
};

// Writes data to path through an AtomicFile.
bool writeFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644,
                     std::string* error = nullptr);

// Copies a file byte for byte through an AtomicFile: the destination is the
// old file or the whole copy, never a part.
bool copyFileAtomic(const std::string& from, const std::string& to, unsigned mode = 0644,
                    std::string* error = nullptr);

// Closes fd on a thread of its own. The last close of a large file that was
// replaced or removed frees its cached pages, which takes a while: a caller
// on the way to other work hands it over rather than wait. Nothing that
// needs the close done (a lock release, a write's outcome) goes this way.
// With syncFolder, that folder is then synced on the same thread: the space
// the close freed is given back to the disk there (on a file system that
// passes freed blocks on to the device, that is slow), rather than in
// whatever sync comes next, and a rename in the folder is on the disk. With
// fd -1 the folder is only synced: what was freed before is given back there,
// beside the caller's writes, and not in the caller's next sync.
void closeInBackground(int fd, const std::string& syncFolder = {});
// Waits until every descriptor handed to closeInBackground is closed.
void waitForBackgroundCloses();

// Renames without ever replacing an existing destination.
bool renameNoReplace(const std::string& from, const std::string& to);

// Creates the temporary file of a write of target, in target's folder, and
// takes its exclusive lock: "NAME.vqPID-XXXXXX.tmp", NAME the target's file
// name, PID this process, XXXXXX six random letters and digits. The file is
// new (never an existing file or a link followed), created with mode less
// the umask. Returns the open descriptor, its name in temp; -1 on failure,
// with the reason in error when given.
int createTempFile(const std::string& target, std::string& temp, unsigned mode = 0666,
                   std::string* error = nullptr);
// Restarts the sequence of the random letters of temporary names from seed:
// for runs that must repeat exactly (the fuzz targets). Names stay unique by
// their exclusive creation.
void setTempNameSeed(unsigned long long seed);
// The process id in name when name has exactly the form createTempFile
// gives (the file name only, no folder); 0 for any other name.
long tempFileOwner(const std::string& name);

// Removes the temporary files that writes of processes no longer running
// left in folder: only names of the exact form of createTempFile, regular
// files nobody holds locked; returns how many, their paths added to removed.
int removeStaleTemps(const std::string& folder, std::vector<std::string>* removed = nullptr);
// Opens path and takes its exclusive lock without waiting: the writer of a
// temporary file holds it for as long as it writes. fd is -1 on failure.
bool lockTempFile(const std::string& path, int& fd);

}  // namespace vq
