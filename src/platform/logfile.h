#pragma once
// The log file: one descriptor (a handle on Windows), written without buffering of our own
// so that a line is with the operating system the moment it is produced, and synced to the
// medium when closed. One implementation per platform.

#include <cstdint>
#include <string>

// Which file a path named at one moment: its volume and its number on it; bExists false
// when it named none.
struct CFileIdentity
{
    bool bExists = false;
    std::uint64_t nVolume = 0;
    std::uint64_t nFile = 0;
};

class CLogFile
{
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile &) = delete;
    CLogFile &operator=(const CLogFile &) = delete;

    // Creates the file or truncates it. 1 on success; 0 with GetError() set. A symbolic
    // link is not followed (LOG_FILE_LINK). pAskedAbout: what the overwrite question found
    // there; another file in its place is left untouched (LOG_FILE_REPLACED), and where it
    // found none only a file it could not see (one that can't be read) is truncated.
    int Open(const std::string &strPath, const CFileIdentity *pAskedAbout = nullptr);
    // All bytes with one write call (more only after a short write). 1 or 0.
    int Write(const std::string &strBytes);
    // Commits the data to the medium, then closes. 1, or 0 when either step failed.
    int Close();
    bool IsOpen() const { return m_hFile != -1; }
    // Whether the open file still has a name (it, or its folder, was not deleted); false
    // sets GetError() to LOG_FILE_DELETED. Cheap enough for every flush.
    bool IsStillThere();
    // The platform's error code of the last failed call.
    int GetError() const { return m_nError; }

    // The existence test of the open command: the path opens for reading and is not a
    // folder or a symbolic link. A file that can't be read counts as missing. *pIdentity
    // gets what was found, for Open.
    static bool CanOpenForReading(const std::string &strPath, CFileIdentity *pIdentity = nullptr);

private:
    std::intptr_t m_hFile = -1; // a descriptor on Linux, a HANDLE on Windows
    int m_nError = 0;
};

// Codes of our own, for a file deleted while open and for a pipe or socket (whose reader
// could hold the program up at every write); the platform's codes are all positive.
constexpr int LOG_FILE_DELETED = -1;
constexpr int LOG_FILE_PIPE = -2;
// A symbolic link in the log file's place, and another file put there after the overwrite
// question: a bench folder others write to could make us truncate a file of theirs.
constexpr int LOG_FILE_LINK = -3;
constexpr int LOG_FILE_REPLACED = -4;

// An error code in words, for the messages about the log file.
std::string LogFileErrorText(int nError);
