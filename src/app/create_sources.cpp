/*
 * Works out, before any writing, which operands become entries and under which names, then feeds
 * them to an ArchiveWriter. The constructor plans the operands, applies the filter and compares
 * the pairs that could clash. A redundant source is marked dropped, not erased, so that indices
 * stay valid, while a real clash raises. An empty components list is the sign that a folder's
 * contents are stored and not the folder itself. Holds and AddTo only read the finished plan and
 * pass over dropped sources.
 */
#include "app/create_sources.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/path_text.h"
#include "errors/exception_pl.h"
#include "fs/file_errors.h"
#include "fs/file_identity.h"
#include "fs/file_loop.h"
#include "fs/file_operations.h"
#include "platform/ascii_case.h"
#include "text/format_text.h"

namespace {

bool IsSeparator(uint8_t c) {
    return c == '/' || c == '\\';
}

bool Is(ConstByteRange text, const char* what) {
    return EqualBytes(text, CStringRange(what));
}

// Empty parts are kept: a//b gives a, an empty part and b. Even empty text gives one part, so Plan
// may read parts[last - 1] without checking for an empty list.
std::vector<ByteString> Components(const ByteString& text) {
    std::vector<ByteString> parts;
    const uint8_t* start = text.Begin();
    for (const uint8_t* p = text.Begin();; ++p) {
        if (p == text.End() || IsSeparator(*p)) {
            parts.emplace_back(ConstByteRange(start, p));
            if (p == text.End()) break;
            start = p + 1;
        }
    }
    return parts;
}

// Joins the first count components with /, whichever separator was typed: 2 of a, b, c gives a/b,
// the folder above c.
ByteString Joined(const std::vector<ByteString>& components, size_t count) {
    ByteString name;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) name.Append('/');
        name.Append(components[i].Range());
    }
    return name;
}

// Refuses with a message made of names given in UTF-8.
[[noreturn]] void Refuse(const char* templ, std::initializer_list<ConstByteRange> values) {
    throw ExceptionPL(FormatText(CStringRange(templ), values));
}

// A source that is not there; raised as a text naming it, or reported with its name.
class MissingSource : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

// A source the command line should not have given: refused, never left out.
class MisgivenSource : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

}  // namespace

CreateSources::CreateSources(const std::vector<ByteString>& operands, const ByteString& directory,
                             const NameFilter* filter, bool keepGoing, EntryReport* report)
    : ignoreCase(kFileNamesIgnoreCase) {
    sources.resize(operands.size());
    for (size_t i = 0; i < operands.size(); ++i) {
        Source& source = sources[i];
        source.given = operands[i];
        try {
            // The inner level puts the source's name in front of the text when a missing source
            // ends the run. With keepGoing the exception goes out unchanged, as Skipped is given
            // the name separately.
            try {
                Plan(operands[i], directory, source);
            } catch (const MissingSource& missing) {
                if (keepGoing) throw;
                Refuse("{source}: {text}", {source.given.Range(), missing.Message()});
            }
        } catch (const MisgivenSource&) {
            throw;
        } catch (const DebuggableException& failure) {
            if (!keepGoing) throw;
            if (report != nullptr) report->Skipped(source.given.Range(), failure);
            source.dropped = true;
            continue;
        }
        // A folder's contents have no name of their own to test. A folder is tested with a closing
        // slash, such as docs/, a file without.
        if (filter != nullptr && !source.components.empty()) {
            ByteString stored = Joined(source.components, source.components.size());
            if (source.item.IsDirectory()) stored.Append('/');
            if (filter->Excluded(stored.Range())) source.dropped = true;
        }
    }
    // In the order of the sources, as one loop over every pair would meet them.
    for (const auto& [i, j] : PairsToCheck()) {
        // Tested anew for each pair, as an earlier check may have dropped one. For one file given
        // three times, (0,1) drops 1, (0,2) drops 2 and (1,2) is passed over.
        if (sources[i].dropped || sources[j].dropped) continue;
        if (sources[i].components.empty()) {
            CheckContents(sources[i], sources[j]);
        } else if (sources[j].components.empty()) {
            CheckContents(sources[j], sources[i]);
        } else {
            CheckPair(sources[i], sources[j]);
        }
    }
}

std::vector<std::pair<size_t, size_t>> CreateSources::PairsToCheck() const {
    // Two named sources matter to each other only when the names of one are the first names of
    // the other: found by name, not by trying every pair, so that a long list stays fast.
    const auto key = [&](const Source& source, size_t count) {
        // A zero byte closes each component, so that a, bc and ab, c give different keys. Case is
        // folded under the same flag as in SameName; the two must agree, or a pair that CheckPair
        // would refuse is never brought to it.
        std::string text;
        for (size_t k = 0; k < count; ++k) {
            const ByteString& name = source.components[k];
            for (const uint8_t* c = name.Begin(); c != name.End(); ++c) {
                text += static_cast<char>(ignoreCase ? AsciiLower(*c) : *c);
            }
            text += '\0';
        }
        return text;
    };
    std::unordered_map<std::string, std::vector<size_t>> byName;
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        if (!source.components.empty()) {
            byName[key(source, source.components.size())].push_back(i);
        }
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t j = 0; j < sources.size(); ++j) {
        const size_t depth = sources[j].components.size();
        if (depth == 0) {
            // A folder's contents may hold any other source.
            for (size_t i = 0; i < sources.size(); ++i) {
                if (i != j) pairs.emplace_back(std::min(i, j), std::max(i, j));
            }
            continue;
        }
        // Looks up each leading part of the name: for a/b/c the keys of a, a/b and a/b/c. At full
        // depth the source also finds itself, which i < j leaves out.
        for (size_t count = 1; count <= depth; ++count) {
            const auto found = byName.find(key(sources[j], count));
            if (found == byName.end()) continue;
            for (const size_t i : found->second) {
                // A name given twice is found from both sides: once is enough.
                if (count < depth || i < j) pairs.emplace_back(std::min(i, j), std::max(i, j));
            }
        }
    }
    // Two folders' contents are paired from both sides, so (0,1) can come up twice. std::unique
    // removes only neighbours and so needs the sort, which also sets the order in which the
    // constructor checks.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

void CreateSources::Plan(const ByteString& operand, const ByteString& directory,
                         Source& source) const {
    const std::vector<ByteString> parts = Components(operand);
    if (!directory.IsEmpty()) {
        const bool absolute = operand.IsEmpty() || IsSeparator(operand.Begin()[0]) ||
                              (operand.Length() >= 2 && operand.Begin()[1] == ':');
        source.base = FileLocation(directory);
        source.location = source.base;
        for (const ByteString& part : parts) {
            // a/./b//c becomes a, b, c. A .. is refused wherever it stands, even in a/../b, which
            // would stay below the folder.
            if (part.IsEmpty() || Is(part.Range(), ".")) continue;
            if (absolute || Is(part.Range(), "..")) {
                throw MisgivenSource(FormatText(
                    CStringRange("{source}: a SOURCE given with -C must be a path below its "
                                 "folder\n"),
                    {operand.Range()}));
            }
            source.components.push_back(part);
            source.location = source.location.Join(part.Range());
        }
    } else {
        source.location = FileLocation(operand);
        size_t last = parts.size();
        while (last > 1 && parts[last - 1].IsEmpty()) --last;  // "dir/" is dir
        const ByteString& name = parts[last - 1];
        const bool drive = name.Length() == 2 && name.Begin()[1] == ':' && last == 1;
        if (!name.IsEmpty() && !Is(name.Range(), ".") && !Is(name.Range(), "..") && !drive) {
            source.components.push_back(name);
        }
    }
    if (!source.item.Query(source.location)) throw MissingSource("no such file or folder\n");
    // A wildcard lets the query find a sibling, so the item found says nothing; a file is stored
    // under the name it was given by, which must be one Windows can hold. Refused with the code
    // Windows gives for such a name.
    for (const ByteString& component : source.components) {
        if (HasWildcard(component.Range())) RaisePathError(source.location, ERROR_INVALID_NAME);
    }
    if (!source.item.IsDirectory() && !source.components.empty() &&
        !HoldsOnlyNameBytes(source.components.back().Range())) {
        RaisePathError(source.location, ERROR_INVALID_NAME);
    }
}

bool CreateSources::SameName(ConstByteRange a, ConstByteRange b) const {
    return ignoreCase ? EqualBytesIgnoringAsciiCase(a, b) : EqualBytes(a, b);
}

// Walks both names up to the shorter length and returns at the first difference, as such entries
// cannot meet. With a/b and a, common is 1 and a/b is dropped, whichever was given first.
void CreateSources::CheckPair(Source& first, Source& second) const {
    const size_t common = std::min(first.components.size(), second.components.size());
    for (size_t k = 0; k < common; ++k) {
        if (!SameName(first.components[k].Range(), second.components[k].Range())) return;
    }
    if (first.components.size() != second.components.size()) {
        // Below one folder (-C): the deeper one lies inside the other and is stored with it.
        (first.components.size() > common ? first : second).dropped = true;
        return;
    }
    // The names are equal here. The same file given twice keeps its first mention, while x/f and
    // y/f, two different files, would both be stored as f and are refused.
    if (IsSameFile(first.location, second.location)) {
        second.dropped = true;
        return;
    }
    const ByteString name = Joined(first.components, common);
    Refuse("{first} and {second} would both be stored as {name}\n",
           {first.given.Range(), second.given.Range(), name.Range()});
}

void CreateSources::CheckContents(Source& contents, Source& other) const {
    if (IsSameFile(contents.location, other.location)) {
        other.dropped = true;
        return;
    }
    if (!other.components.empty()) {
        // Below the same folder (-C), every source lies inside its contents.
        if (!contents.base.Text().IsEmpty()) {
            other.dropped = true;
            return;
        }
        // Without -C, other has just one component, its place among the contents. For the contents
        // of . and the source src/a.txt this looks at ./a.txt: if absent there is no clash, if it
        // is the same file it is stored already, and if it is another one the pair is refused.
        const FileLocation top = contents.location.Join(other.components[0].Range());
        FileItem item;
        if (!item.Query(top)) return;
        if (IsSameFile(top, other.location)) {
            other.dropped = true;
            return;
        }
        Refuse("{first} and {second} would both store {name}\n",
               {contents.given.Range(), other.given.Range(), other.components[0].Range()});
    }
    // Two folders' contents: refused when a name stands in both.
    for (FileLoop loop(other.location); loop.IsInitialized() && !loop.IsDone(); loop.Next()) {
        const ByteString name = loop.Current().FoundName();
        FileItem item;
        // The file system decides whether the name exists in the other folder. A subfolder
        // standing in both is refused too, not merged.
        if (item.Query(contents.location.Join(name.Range()))) {
            Refuse("{first} and {second} would both store {name}\n",
                   {contents.given.Range(), other.given.Range(), name.Range()});
        }
    }
}

// Folders are passed over, so an archive lying inside a source folder does not count here.
bool CreateSources::Holds(const FileLocation& archive) const {
    for (const Source& source : sources) {
        if (!source.dropped && !source.item.IsDirectory() && IsSameFile(source.location, archive)) {
            return true;
        }
    }
    return false;
}

void CreateSources::AddTo(ArchiveWriter& writer) const {
    // Searched with SameName, so that A/x and a/y share one folder entry where case is ignored;
    // the spelling met first is the one stored.
    std::vector<ByteString> stored;  // folders written so far
    const auto written = [&](const ByteString& name) {
        for (const ByteString& folder : stored) {
            if (SameName(folder.Range(), name.Range())) return true;
        }
        return false;
    };
    for (const Source& source : sources) {
        if (source.dropped) continue;
        if (source.components.empty()) {
            ArchiveWriter::AddTree(writer, source.location, {});
            continue;
        }
        // The folders above it, each once.
        FileLocation above = source.base;
        // For a/b/c this writes a, then a/b, and leaves c to the code below. Without -C there is
        // at most one component, so the loop does not run.
        for (size_t k = 1; k < source.components.size(); ++k) {
            above = above.Join(source.components[k - 1].Range());
            const ByteString name = Joined(source.components, k);
            if (written(name)) continue;
            // Queried here because Plan looked up only the source itself, not the folders above
            // it.
            FileItem folder;
            folder.Query(above);
            folder.EnsureValid();
            writer.AddDirectory(name.Range(), folder.LastWriteTime());
            stored.push_back(name);
        }
        const ByteString name = Joined(source.components, source.components.size());
        if (source.item.IsDirectory()) {
            if (!written(name)) writer.AddDirectory(name.Range(), source.item.LastWriteTime());
            stored.push_back(name);
            ByteString prefix = name;
            prefix.Append('/');
            ArchiveWriter::AddTree(writer, source.location, prefix.Range());
        } else {
            writer.AddItem(source.location, name.Range(), source.item.LastWriteTime());
        }
    }
}
