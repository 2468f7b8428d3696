// An in-memory platform for the core's tests.
#include "tests/core/memory_platform.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "scanner/core/hand_off.h"

// Plays a whole machine in memory for the core: a tree of nodes per drive letter, along with
// volumes, open files, searches, profile files, locks, helper threads and a main window. Paths go
// through resolveParent and resolve, which walk the tree from a drive root or from currentFolder_;
// the set-up methods shape that tree and the platform calls read and change it. Calls that can be
// made to fail ask shouldFail, whose counters let failNext and failFrom pick a call by number.
// nodes_ owns the nodes and the rest holds plain pointers, so a detached node stays valid. Times
// are copies of clock, which this code only reads.
struct MemoryPlatform::Node {
    std::string name;
    bool folder = false;
    // When false, openSearch and createTemporaryBeside refuse the folder, but paths still resolve
    // through it.
    bool listable = true;
    // When false, openForReading refuses the file; fileText still gives its content to a test.
    bool readable = true;
    // Its children may have names equal letter case aside, as a case-sensitive folder's may.
    bool caseSensitive = false;
    std::string content;
    // Null for a drive root and for a detached node. fullPath ends there, and ".." in a path stays
    // there.
    Node* parent = nullptr;
    // Set on folder nodes only. Paths that go on below the link continue in the target, so ".."
    // after it leads to the target's parent, not to the folder that holds the link.
    Node* linkTarget = nullptr;
    // In the order of arrival, which is also the order of listings. The pointers do not own the
    // nodes.
    std::vector<Node*> children;
    // Stays with the node through rename and replaceFile, so a moved entry can be told from a
    // newly made one.
    uint64_t id = 0;
    // makeChild, detach and rename set a folder's again when its list of children changes.
    uint64_t writeTime = 0;
    // Stamped with the clock on every change of the entry's own record; no test sets it.
    uint64_t changeTime = 0;
    // When false, folderState reports a change time of 0.
    bool changeTimeKnown = true;
    uint32_t extraAttributes = 0;
    // A foreign name is the entry's real name in UTF-8, which no ANSI path spells.
    bool foreign = false;
    // A second name that paths may use, and the only one for a foreign entry.
    std::string shortName;
};

// A snapshot taken when the search opens: entries added or removed later do not show in it. names
// and attributes run in parallel and must keep the same length, as one index serves both.
struct MemoryPlatform::Search {
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
    size_t next = 0;
    // findNext returns 0 both at the end and on a failure; this flag lets searchComplete tell the
    // two apart.
    bool failed = false;
};

// One opening of a file; two openings of the same node each have their own. position serves
// reading only, as writeBytes always appends.
struct MemoryPlatform::OpenFile {
    Node* node;
    bool writing;
    size_t position = 0;
};

namespace {

// Must not be 0, which findWindow returns for no window.
constexpr WindowToken mainWindowToken = 0x1234;
// A hand-off that waits this long in a test is waiting for a window that will never close.
constexpr size_t endlessWaitSleeps = 100000;

// The lead bytes of code page 932. Bytes between the two ranges, such as 0xB1, a half-width
// katakana, are characters of one byte.
bool isLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Upper-cases ASCII letters and leaves the second byte of every two-byte character alone, as the
// code page 932 upper-casing does for everything these tests use.
std::string folded(const std::string& text) {
    std::string result = text;
    for (size_t i = 0; i < result.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(result[i]);
        // The pair 0x83 0x61 keeps its 0x61, although that alone would be "a". A lead byte at the
        // very end has no second byte; it falls through and stays as it is, being no letter.
        if (isLead(byte) && i + 1 < result.size()) {
            ++i;
            continue;
        }
        if (byte >= 'a' && byte <= 'z') result[i] = char(byte - 'a' + 'A');
    }
    return result;
}

// Separators in a row or at the ends give no empty parts: "\a\\b\" yields "a" and "b".
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        // The second byte of a two-byte character may be 0x5C; it is no separator.
        if (isLead(static_cast<unsigned char>(c)) && i + 1 < path.size()) {
            part += c;
            part += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Whether the path's last character is a separator; a second byte 0x5C is not one.
bool endsWithSeparator(const std::string& path) {
    // The loop steps by characters and stops on the last one if it has one byte, or past the end
    // if it has two, so that the comparison with size() rules out a two-byte ending. An empty path
    // gives false, as 1 is not 0.
    size_t i = 0;
    while (i + 1 < path.size()) i += isLead(static_cast<unsigned char>(path[i])) ? 2 : 1;
    return i + 1 == path.size() && (path[i] == '\\' || path[i] == '/');
}

// Where the path's last separator is, or npos; a second byte 0x5C is not one.
size_t lastSeparator(const std::string& path) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < path.size(); i += isLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1) {
        if (path[i] == '\\' || path[i] == '/') found = i;
    }
    return found;
}

// The file system drops trailing blanks and dots of a path's last component.
std::string withoutTrailingBlanksAndDots(std::string name) {
    // "a. ." becomes "a". The names "." and ".." must survive, as resolve gives them their
    // meaning; "..." is cut down to ".." and stops there.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.') && name != "." && name != "..")
        name.pop_back();
    return name;
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// text keeps the line as the file has it, so that writeProfileText can put untouched lines back.
// The other fields are derived from it for matching.
struct ProfileLine {
    std::string text;
    std::string section;  // folded name of the section the line is in
    std::string key;      // folded key, empty for other lines
    std::string value;
};

std::vector<ProfileLine> parseProfile(const std::string& content) {
    std::vector<ProfileLine> lines;
    std::string section;
    size_t start = 0;
    while (start < content.size()) {
        // A last line without a line end still counts, and a line end at the very end opens no
        // further line: "a=1\nb=2" gives two lines with or without a final "\n".
        size_t end = content.find('\n', start);
        std::string text = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? content.size() : end + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        ProfileLine line{text, section, "", ""};
        std::string body = trimmed(text);
        if (!body.empty() && body[0] == '[') {
            // In "[main] x" the bracket closes at 5, so 4 characters from 1 on are the name.
            // Without a "]" the rest of the line is the name.
            size_t close = body.find(']');
            section = folded(body.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            line.section = section;
        } else if (size_t equals = body.find('='); equals != std::string::npos && !body.empty() && body[0] != ';') {
            // The first "=" divides the line: "a = b=c" has the key "A" and the value "b=c". Lines
            // that start with ";" never get here and keep an empty key, which profileValue passes
            // over.
            line.key = folded(trimmed(body.substr(0, equals)));
            line.value = trimmed(body.substr(equals + 1));
            // The size check keeps a single quote mark from counting as both the opening and the
            // closing one. Only one pair is taken off, and after the trimming, so blanks inside
            // the quotes stay in the value.
            if (line.value.size() >= 2 && (line.value[0] == '"' || line.value[0] == '\'') &&
                line.value.back() == line.value[0])
                line.value = line.value.substr(1, line.value.size() - 2);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Whether an ANSI path component, folded, names the entry: by its long name unless that is
// foreign, or by its short name.
bool answersTo(const MemoryPlatform::Node* node, const std::string& foldedPart) {
    return (!node->foreign && folded(node->name) == foldedPart) ||
           (!node->shortName.empty() && folded(node->shortName) == foldedPart);
}

// The child that a path component names: in a case-sensitive folder the one of that very
// spelling when there is one, as under Wine; otherwise the last that answers to it letter case
// aside.
MemoryPlatform::Node* exactChild(const MemoryPlatform::Node* folder, const std::string& name) {
    for (MemoryPlatform::Node* child : folder->children) {
        if (!child->foreign && child->name == name) return child;
    }
    return nullptr;
}

MemoryPlatform::Node* childNamed(const MemoryPlatform::Node* folder, const std::string& name) {
    if (folder->caseSensitive) {
        if (MemoryPlatform::Node* child = exactChild(folder, name)) return child;
    }
    MemoryPlatform::Node* found = nullptr;
    // Folded once here rather than for every child.
    const std::string foldedName = folded(name);
    for (MemoryPlatform::Node* child : folder->children) {
        if (answersTo(child, foldedName)) found = child;
    }
    return found;
}

// Whether a new name in folder would be that of an entry already there.
bool nameTaken(const MemoryPlatform::Node* folder, const MemoryPlatform::Node* child, const std::string& name) {
    return folder->caseSensitive ? child->name == name : folded(child->name) == folded(name);
}

const char* callName(Call call) {
    static const char* const names[] = {
#define MEMORY_PLATFORM_CALL_NAME(name, label) #name,
        MEMORY_PLATFORM_FAILING_CALLS(MEMORY_PLATFORM_CALL_NAME)
#undef MEMORY_PLATFORM_CALL_NAME
    };
    // The call's number indexes the array, so its order must be that of Call. This check notices a
    // differing count, not a differing order.
    static_assert(sizeof names / sizeof names[0] == size_t(Call::count), "one name per call");
    return names[int(call)];
}

const char* callLabel(Call call) {
    // Expands the same list as callName, so the count checked there holds here too.
    static const char* const labels[] = {
#define MEMORY_PLATFORM_CALL_LABEL(name, label) label,
        MEMORY_PLATFORM_FAILING_CALLS(MEMORY_PLATFORM_CALL_LABEL)
#undef MEMORY_PLATFORM_CALL_LABEL
    };
    return labels[int(call)];
}

MemoryPlatform::MemoryPlatform() {
    addDrive('C');
    // Must point to a folder before any path is resolved, as resolveParent starts from it for
    // relative paths.
    currentFolder_ = drives_['C'];
}

// Frees what a run left unreleased in the two containers of plain pointers. Nodes, open files and
// locks are held by unique_ptr and go by themselves.
MemoryPlatform::~MemoryPlatform() {
    for (auto& [block, size] : blocks_) std::free(block);
    for (Search* search : searches_) delete search;
}

void MemoryPlatform::addDrive(char letter) {
    // Drives are keyed by capital letter. The cast is needed because toupper is undefined for a
    // negative char.
    letter = char(std::toupper(static_cast<unsigned char>(letter)));
    // Adding a drive again leaves its tree and its volume facts alone.
    if (drives_.count(letter)) return;
    nodes_.push_back(std::make_unique<Node>());
    Node* root = nodes_.back().get();
    // volumeFacts and setCurrentFolder read the drive letter from the first character of this
    // name, and fullPath builds on it: "C:" and then "\a".
    root->name = std::string(1, letter) + ":";
    root->folder = true;
    root->id = nextNodeId_++;
    root->writeTime = clock;
    root->changeTime = clock;
    drives_[letter] = root;
    VolumeFacts facts;
    // Gives each drive a serial of its own: C, which is 0x43, gets 0xC0DE43.
    facts.serial = 0xC0DE00u + uint32_t(letter);
    std::snprintf(facts.fileSystem, sizeof facts.fileSystem, "NTFS");
    volumes_[letter] = facts;
}

// Sets the facts only and adds no drive. For a new letter it must come after addDrive, which would
// overwrite the facts with its own defaults. A file system name too long for its field is cut.
void MemoryPlatform::setVolume(char letter, const std::string& fileSystem, uint32_t serial, bool remote) {
    VolumeFacts& facts = volumes_[char(std::toupper(static_cast<unsigned char>(letter)))];
    facts.serial = serial;
    facts.remote = remote;
    std::snprintf(facts.fileSystem, sizeof facts.fileSystem, "%s", fileSystem.c_str());
}

// Does not look for an entry of the same name; a caller that must not make a second one checks
// first. The folder's own times are stamped too, as its list of children has changed.
MemoryPlatform::Node* MemoryPlatform::makeChild(Node* folder, const std::string& name, bool isFolder) {
    nodes_.push_back(std::make_unique<Node>());
    Node* node = nodes_.back().get();
    node->name = name;
    node->folder = isFolder;
    node->parent = folder;
    node->id = nextNodeId_++;
    node->writeTime = clock;
    node->changeTime = clock;
    folder->children.push_back(node);
    folder->writeTime = clock;
    folder->changeTime = clock;
    return node;
}

// Takes the node out of the tree but not out of nodes_, so open files, links and currentFolder_
// that point to it stay usable. Its own children stay below it. A drive root has no parent and is
// left alone.
void MemoryPlatform::detach(Node* node) {
    if (!node->parent) return;
    auto& siblings = node->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (*it == node) {
            siblings.erase(it);
            break;
        }
    }
    node->parent->writeTime = clock;
    node->parent->changeTime = clock;
    node->parent = nullptr;
}

std::string MemoryPlatform::fullPath(Node* node) {
    // The root alone gives "C:" without a separator; an entry b in its folder a gives "C:\a\b".
    if (!node->parent) return node->name;
    std::string parent = fullPath(node->parent);
    return parent + "\\" + node->name;
}

// Finds the folder that holds the path's last component, creating missing folders when asked.
MemoryPlatform::Node* MemoryPlatform::resolveParent(const std::string& path, std::string& leaf, bool create) {
    std::string rest = path;
    Node* folder = currentFolder_;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = char(std::toupper(static_cast<unsigned char>(rest[0])));
        if (!drives_.count(letter)) return nullptr;
        bool rooted = rest.size() > 2 && (rest[2] == '\\' || rest[2] == '/');
        // "C:x" starts in the current folder when C is the current drive. On another drive it
        // starts at the root, since only one current folder is kept for all drives. "C:\x" always
        // starts at the root.
        folder = letter == currentDrive_ && !rooted ? currentFolder_ : drives_[letter];
        rest = rest.substr(2);
    } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        if (rest.size() > 1 && (rest[1] == '\\' || rest[1] == '/')) return nullptr;  // no network paths here
        folder = drives_[currentDrive_];
    }
    std::vector<std::string> parts = components(rest);
    // The path names a drive, a root or nothing beyond. An empty leaf tells the caller that the
    // returned folder is itself what the path names.
    if (parts.empty()) {
        leaf.clear();
        return folder;
    }
    leaf = withoutTrailingBlanksAndDots(parts.back());
    parts.pop_back();
    for (std::string part : parts) {
        // Components found below are followed as soon as they are found. This also covers the
        // starting folder, which makeLinkInPlace may have turned into a link after it became the
        // current one.
        if (folder->linkTarget) folder = folder->linkTarget;
        // Windows drops one trailing dot of every other component too (not a blank); a run of
        // dots only is a name of its own.
        if (part.size() > 1 && part.back() == '.' && part.find_first_not_of('.') != std::string::npos)
            part.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // At a root ".." stays where it is, so "C:\..\a" is "C:\a".
            if (folder->parent) folder = folder->parent;
            continue;
        }
        // A folder made on the way in a case-sensitive folder is one of its very spelling.
        Node* found = create && folder->caseSensitive ? exactChild(folder, part) : childNamed(folder, part);
        if (!found) {
            if (!create) return nullptr;
            found = makeChild(folder, part, true);
        }
        if (found->linkTarget) found = found->linkTarget;
        // A file in the middle of a path leads nowhere, even when folders are to be made.
        if (!found->folder) return nullptr;
        folder = found;
    }
    if (folder->linkTarget) folder = folder->linkTarget;
    return folder;
}

// Yields null when nothing has that name. With followLastLink false a link in last place is itself
// the answer, which is what remove, rename, folderState and the deletions need; links earlier in
// the path are followed either way.
MemoryPlatform::Node* MemoryPlatform::resolve(const std::string& path, bool followLastLink) {
    if (path.empty()) return nullptr;
    std::string leaf;
    Node* folder = resolveParent(path, leaf, false);
    if (!folder) return nullptr;
    Node* node = folder;
    if (leaf == "..") {
        // An empty leaf or "." leaves node at the folder itself; ".." goes one up, but not above a
        // root.
        node = folder->parent ? folder->parent : folder;
    } else if (!leaf.empty() && leaf != ".") {
        node = childNamed(folder, leaf);
        if (!node) return nullptr;
    }
    if (followLastLink && node->linkTarget) node = node->linkTarget;
    // A trailing "\" names a folder: behind a file's name it names nothing.
    if (!node->folder && endsWithSeparator(path)) return nullptr;
    return node;
}

void MemoryPlatform::addFolder(const std::string& path) {
    std::string leaf;
    Node* folder = resolveParent(path, leaf, true);
    // Unlike addFile, this returns quietly when the path cannot be resolved or names only a root.
    if (!folder || leaf.empty()) return;
    for (Node* child : folder->children) {
        // An entry already there is kept as it is, with its children.
        if (nameTaken(folder, child, leaf)) return;
    }
    makeChild(folder, leaf, true);
}

// Makes missing folders on the way. An entry already there only gets the new content and keeps its
// id, spelling, attributes and times, which writeProfileText relies on when it writes a file back.
void MemoryPlatform::addFile(const std::string& path, const std::string& content) {
    std::string leaf;
    Node* folder = resolveParent(path, leaf, true);
    if (!folder || leaf.empty()) throw std::logic_error("cannot add file " + path);
    for (Node* child : folder->children) {
        if (nameTaken(folder, child, leaf)) {
            child->content = content;
            return;
        }
    }
    makeChild(folder, leaf, false)->content = content;
}

void MemoryPlatform::addFolderLink(const std::string& path, const std::string& target) {
    // Resolved through a link, so naming a link as the target points the new one at the folder
    // behind it.
    Node* targetNode = resolve(target);
    if (!targetNode || !targetNode->folder) throw std::logic_error("no link target " + target);
    std::string leaf;
    Node* folder = resolveParent(path, leaf, true);
    makeChild(folder, leaf, true)->linkTarget = targetNode;
}

void MemoryPlatform::makeLinkInPlace(const std::string& path, const std::string& target) {
    Node* node = resolve(path, false);
    Node* targetNode = resolve(target);
    if (!node || !node->folder || !targetNode || !targetNode->folder) throw std::logic_error("no link at " + path);
    // The folder's own children stay attached, but paths now go to the target and no longer reach
    // them.
    node->linkTarget = targetNode;
    node->changeTime = clock;
}

void MemoryPlatform::addForeignEntry(const std::string& folder, const std::string& realName,
                                     const std::string& shortName, bool isFolder) {
    Node* parent = resolve(folder);
    if (!parent || !parent->folder) throw std::logic_error("no folder " + folder);
    Node* node = makeChild(parent, realName, isFolder);
    // From now on only the short name reaches the entry. With an empty short name no path does,
    // and listings leave the entry out.
    node->foreign = true;
    node->shortName = shortName;
}

void MemoryPlatform::setShortName(const std::string& path, const std::string& shortName) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    node->shortName = shortName;
}

// Gives real names, foreign ones included, where a search would give the short name or leave the
// entry out. The paths are relative to the given folder.
std::vector<MemoryPlatform::RealEntry> MemoryPlatform::realEntriesBelow(const std::string& path) {
    std::vector<RealEntry> entries;
    std::function<void(Node*, const std::string&)> walk = [&](Node* folder, const std::string& prefix) {
        for (Node* child : folder->children) {
            std::string childPath = prefix.empty() ? child->name : prefix + "\\" + child->name;
            entries.push_back({childPath, child->shortName, child->folder, child->id});
            // A link is listed but not entered; one that points to a folder above it would
            // otherwise make the walk endless.
            if (child->folder && !child->linkTarget) walk(child, childPath);
        }
    };
    if (Node* node = resolve(path)) walk(node, "");
    return entries;
}

uint64_t MemoryPlatform::entryId(const std::string& path) {
    Node* node = resolve(path);
    return node ? node->id : 0;
}

void MemoryPlatform::remove(const std::string& path) {
    // Takes away a link and not its target. Open files do not stop it, unlike removeClosedFile.
    if (Node* node = resolve(path, false)) detach(node);
}

void MemoryPlatform::rename(const std::string& from, const std::string& to) {
    Node* node = resolve(from, false);
    if (!node || !node->parent) throw std::logic_error("nothing to rename at " + from);
    std::string leaf;
    Node* folder = resolveParent(to, leaf, false);
    if (!folder || leaf.empty()) throw std::logic_error("no folder for " + to);
    for (Node* child : folder->children) {
        // Leaving out the node itself allows a rename that changes only the letter case.
        if (child != node && nameTaken(folder, child, leaf)) throw std::logic_error(to + " exists");
    }
    // detach stamps the old folder and the lines below stamp the new one. The node keeps its id,
    // content and children, but now comes last in its folder's listing.
    detach(node);
    node->name = leaf;
    node->parent = folder;
    node->changeTime = clock;
    folder->children.push_back(node);
    folder->writeTime = clock;
    folder->changeTime = clock;
}

uint64_t MemoryPlatform::folderTime(const std::string& path) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    return node->writeTime;
}

void MemoryPlatform::setFolderTime(const std::string& path, uint64_t time) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    node->writeTime = time;
    // Setting the write time is a change of the record, so the change time moves to the clock even
    // when the write time is set back.
    node->changeTime = clock;
}

uint64_t MemoryPlatform::changeTime(const std::string& path) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    return node->changeTime;
}

void MemoryPlatform::hideChangeTime(const std::string& path) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    node->changeTimeKnown = false;
}

void MemoryPlatform::setExtraAttributes(const std::string& path, uint32_t attributes) {
    Node* node = resolve(path, false);
    if (!node) throw std::logic_error("no entry " + path);
    node->extraAttributes = attributes;
    node->changeTime = clock;
}

void MemoryPlatform::makeCaseSensitive(const std::string& path) {
    Node* node = resolve(path);
    if (!node || !node->folder) throw std::logic_error("no folder " + path);
    node->caseSensitive = true;
}

void MemoryPlatform::makeUnlistable(const std::string& path) {
    if (Node* node = resolve(path)) node->listable = false;
}

void MemoryPlatform::makeUnreadable(const std::string& path) {
    if (Node* node = resolve(path)) node->readable = false;
}

bool MemoryPlatform::exists(const std::string& path) { return resolve(path) != nullptr; }

bool MemoryPlatform::isFolder(const std::string& path) {
    Node* node = resolve(path);
    return node && node->folder;
}

std::string MemoryPlatform::fileText(const std::string& path) {
    Node* node = resolve(path);
    if (!node || node->folder) throw std::logic_error("no file " + path);
    return node->content;
}

std::vector<std::string> MemoryPlatform::list(const std::string& path) {
    std::vector<std::string> names;
    if (Node* node = resolve(path)) {
        for (Node* child : node->children) names.push_back(child->name);
    }
    return names;
}

std::vector<std::string> MemoryPlatform::filesBelow(const std::string& path) {
    std::vector<std::string> files;
    std::function<void(Node*, const std::string&)> walk = [&](Node* folder, const std::string& prefix) {
        for (Node* child : folder->children) {
            std::string childPath = prefix + "\\" + child->name;
            // Links are passed over whole, so a file is not listed a second time through a link
            // below path, and the walk cannot run in a circle.
            if (child->linkTarget) continue;
            if (child->folder) {
                walk(child, childPath);
            } else {
                files.push_back(childPath);
            }
        }
    };
    if (Node* node = resolve(path)) walk(node, path);
    return files;
}

void MemoryPlatform::setCurrentFolder(const std::string& path) {
    Node* node = resolve(path);
    if (!node || !node->folder) throw std::logic_error("no folder " + path);
    currentFolder_ = node;
    Node* root = node;
    while (root->parent) root = root->parent;
    // The letter comes from the resolved node's root, not from the text: through a link to another
    // drive, that drive becomes the current one. currentFolder_ and currentDrive_ must change
    // together, as resolveParent uses both.
    currentDrive_ = root->name[0];
}

// closeAfterLooks is how many more times findWindow finds the window after it was asked to close;
// with a negative number it never closes.
void MemoryPlatform::openMainWindow(int closeAfterLooks) {
    windowOpen_ = true;
    closeRequested_ = false;
    closeAfterLooks_ = closeAfterLooks;
}

// Counted from the calls made so far: after 5 calls, n = 1 stores 6, and just the next call fails.
// Arming a call again replaces what was armed for it before.
void MemoryPlatform::failNext(Call call, int n) {
    failAt_[int(call)] = callCounts_[int(call)] + n;
    failOnwards_[int(call)] = false;
}

// As failNext, but later calls of that kind go on failing until clearFailures or a new arming.
void MemoryPlatform::failFrom(Call call, int n) {
    failAt_[int(call)] = callCounts_[int(call)] + n;
    failOnwards_[int(call)] = true;
}

void MemoryPlatform::clearFailures() {
    failingListings.clear();
    for (int kind = 0; kind < int(Call::count); ++kind) {
        // 0 means nothing is armed. The call counts run on, as failNext and failFrom add to them.
        failAt_[kind] = 0;
        failOnwards_[kind] = false;
    }
}

// Counts the call even when nothing is armed. A platform call must therefore ask once and no more,
// or the numbers given to failNext would shift.
bool MemoryPlatform::shouldFail(Call call) {
    int count = ++callCounts_[int(call)];
    int at = failAt_[int(call)];
    if (at == 0) return false;
    return failOnwards_[int(call)] ? count >= at : count == at;
}

size_t MemoryPlatform::openFiles() const { return files_.size(); }

// The Win32 layer opens files without delete sharing, and Windows then refuses to delete or
// rename them until they are closed.
bool MemoryPlatform::isOpen(const Node* node) {
    for (const auto& [token, file] : files_) {
        if (file->node == node) return true;
    }
    // These are paths, resolved anew at each question, so they hold whatever entry lies there at
    // that moment. A link is held itself, not its target.
    for (const std::string& held : heldByOthers) {
        if (resolve(held, false) == node) return true;
    }
    return false;
}

uint64_t MemoryPlatform::bytesOnDisk() {
    uint64_t total = 0;
    std::function<void(const Node*)> add = [&](const Node* node) {
        total += node->content.size();
        // A link's target is counted where it lies.
        if (!node->linkTarget) {
            for (const Node* child : node->children) add(child);
        }
    };
    // Starts from the drives and not from nodes_, so a detached file no longer takes up space.
    for (const auto& [letter, root] : drives_) add(root);
    return total;
}

// How many bytes node may hold in all on a disk of diskCapacity: what it holds now and what is free.
uint64_t MemoryPlatform::roomFor(const Node* node) {
    uint64_t used = bytesOnDisk(), own = node ? node->content.size() : 0;
    // Content put in by addFile may exceed the capacity; then nothing is free, where a plain
    // subtraction would wrap round. With capacity 100, 70 used and 20 of that in node, the result
    // is 20 + 30 = 50.
    uint64_t free = diskCapacity > used ? diskCapacity - used : 0;
    return own + free;
}

// Returns null when there is nothing to search, or else a new Search that the caller owns. The
// lines on left-out entries are only collected here, because findFirst logs them and listFolder
// puts them into its records.
MemoryPlatform::Search* MemoryPlatform::openSearch(const char* searchText, std::vector<std::string>& leftOutLines) {
    std::string text = searchText;
    // A folder and a wildcard: "*.*" lists every entry, any other gives the names it matches. A
    // search text without a wildcard finds the one entry it names, spelt as a listing of its
    // folder spells it.
    size_t slash = lastSeparator(text);
    // "C:\a\*.txt" splits into the mask "*.txt" and the folder "C:\a\". The folder text keeps its
    // separator, so resolve refuses it if it names a file.
    std::string mask = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folderPath = text.substr(0, text.size() - mask.size());
    Node* only = nullptr;
    Node* folder = nullptr;
    if (mask.find_first_of("*?") != std::string::npos) {
        // A bare mask searches the current folder.
        folder = resolve(folderPath.empty() ? "." : folderPath);
    } else {
        std::string leaf;
        folder = resolveParent(text, leaf, false);
        // A path that ends in a root, "." or ".." has no entry name to look for.
        if (!folder || leaf.empty() || leaf == "." || leaf == "..") return nullptr;
        only = childNamed(folder, leaf);
        if (!only) return nullptr;
    }
    if (!folder || !folder->folder || !folder->listable) return nullptr;
    auto* search = new Search;
    // Drive roots have no "." and ".." entries; every other folder lists them first.
    if (folder->parent && !only) {
        search->names = {".", ".."};
        search->attributes = {attributeDirectory, attributeDirectory};
    }
    // The folder as the search text spells it, as the line on a left-out entry names it.
    std::string searchedFolder = folderPath;
    // "C:\a\" is shown as "C:\a", but "C:\" and "\" keep the separator that makes them a root.
    if (searchedFolder.size() > 1 && endsWithSeparator(searchedFolder) &&
        !(searchedFolder.size() == 3 && searchedFolder[1] == ':'))
        searchedFolder.pop_back();
    // Counted only when the folder holds a foreign name, as the Win32 layer does.
    std::map<std::string, int> nameCounts;
    for (Node* child : folder->children) {
        if (!child->foreign) continue;
        for (Node* other : folder->children) {
            // A foreign long name cannot be spelt in a path, so it cannot clash with one and is
            // not counted.
            std::string longName = other->foreign ? std::string() : folded(other->name);
            std::string shortName = folded(other->shortName);
            if (!longName.empty()) ++nameCounts[longName];
            // An entry whose long and short names are the same counts once, or it would seem to
            // clash with itself.
            if (!shortName.empty() && shortName != longName) ++nameCounts[shortName];
        }
        // One foreign entry is reason enough to count the whole folder; a second round would count
        // every name twice.
        break;
    }
    for (Node* child : folder->children) {
        if (only && child != only) continue;
        if (!child->foreign) {
            search->names.push_back(child->name);
        } else if (!child->shortName.empty() && nameCounts[folded(child->shortName)] == 1) {
            // A count of 1 means that no other entry answers to the short name. With a count of 2,
            // childNamed could find the other entry under it.
            search->names.push_back(child->shortName);
        } else {
            leftOutLines.push_back("mavrelScan: an entry of " + searchedFolder +
                                   " was left out: its name has no exact ANSI spelling and no short name of its own.\n");
            // Skips the attributes below as well, which keeps the two lists of the search in step.
            continue;
        }
        uint32_t attributes = (child->folder ? attributeDirectory : 0x20) | child->extraAttributes;
        if (child->linkTarget) attributes |= attributeReparsePoint;
        search->attributes.push_back(attributes);
    }
    // The mask is held against the names handed out, so a foreign entry is matched by its short
    // name, and "." and ".." are filtered too. Nothing may be left; findFirst and listFolder both
    // treat that as a failed search.
    if (!only && mask != "*.*") {
        Search matching;
        for (size_t i = 0; i < search->names.size(); ++i) {
            if (!matchSpec(search->names[i].c_str(), mask.c_str())) continue;
            matching.names.push_back(search->names[i]);
            matching.attributes.push_back(search->attributes[i]);
        }
        search->names = matching.names;
        search->attributes = matching.attributes;
    }
    return search;
}


SearchToken MemoryPlatform::findFirst(const char* searchText, FoundEntry& entry) {
    // Recorded before the failure check, so tests see failed attempts too.
    searchTexts.push_back(searchText);
    if (shouldFail(Call::findFirst)) return nullptr;
    std::vector<std::string> leftOut;
    Search* search = openSearch(searchText, leftOut);
    for (const std::string& line : leftOut) {
        debugLines.push_back(line);
        ++namesLeftOut_;
    }
    if (!search) return nullptr;
    // The search is not in searches_ yet, so it has to be deleted here.
    if (search->names.empty()) {
        delete search;
        return nullptr;
    }
    searches_.insert(search);
    entry.name = search->names[0].c_str();
    entry.attributes = search->attributes[0];
    // Entry 0 has just been handed out; findNext goes on from 1.
    search->next = 1;
    return search;
}

// The search's lines all come at its start, so a folder read whole records them first.
FolderRead MemoryPlatform::listFolder(const char* searchText, FolderEntries& into) {
    // Helper threads and the main thread may both get here, and the tree has no other lock. The
    // lock is held while beforeListFolder runs, so that hook must not call listFolder, folderState
    // or changeWhileReadAhead.
    std::lock_guard<std::mutex> lock(listFolderLock_);
    // Emptied before the first return, so a failed read leaves no records of an earlier folder.
    into.used = 0;
    if (beforeListFolder) beforeListFolder(searchText);
    // shouldFail stands first so that the call is counted in either case. failingListings is
    // matched by the exact search text.
    if (shouldFail(Call::listFolder) || failingListings.count(searchText)) return FolderRead::notStarted;
    std::vector<std::string> leftOut;
    std::unique_ptr<Search> search(openSearch(searchText, leftOut));
    for (const std::string& line : leftOut) {
        if (!appendListedRecord(into, listedNote, 0, line.c_str(), uint32_t(line.size()))) return FolderRead::tooLarge;
    }
    if (!search) return FolderRead::notStarted;
    for (size_t i = 0; i < search->names.size(); ++i) {
        // Looked at before each entry, so a stop leaves the records read up to then in place.
        if (into.stop && into.stop->load()) return FolderRead::stopped;
        const std::string& name = search->names[i];
        if (!appendListedRecord(into, listedEntry, search->attributes[i], name.c_str(), uint32_t(name.size())))
            return FolderRead::tooLarge;
    }
    // No entries counts as not started, just as findFirst gives no search in that case.
    return search->names.empty() ? FolderRead::notStarted : FolderRead::complete;
}

// Does for one note out of a listFolder result what findFirst does for its own left-out lines.
void MemoryPlatform::tellListingNote(const char* line) {
    debugLines.push_back(line);
    ++namesLeftOut_;
}

HelperToken MemoryPlatform::startHelper(HelperWork work, void* context) {
    if (shouldFail(Call::startHelper)) return nullptr;
    // Counted before the thread exists, so that a helper which goes idle at once is already part
    // of the number matchSpec compares with.
    ++runningHelpers_;
    return new std::thread(work, context);
}

// Must be called once for each started helper: destroying a std::thread that has not been joined
// ends the program.
void MemoryPlatform::joinHelper(HelperToken helper) {
    auto* thread = static_cast<std::thread*>(helper);
    thread->join();
    delete thread;
    --runningHelpers_;
}

namespace {
struct MemoryGuard {
    std::mutex lock;
    // The guard is locked and unlocked by separate calls on a plain mutex. std::condition_variable
    // would insist on a unique_lock; this one waits on the mutex itself.
    std::condition_variable_any changed;
};
}  // namespace

GuardToken MemoryPlatform::makeGuard() { return new MemoryGuard; }
void MemoryPlatform::dropGuard(GuardToken guard) { delete static_cast<MemoryGuard*>(guard); }
void MemoryPlatform::enterGuard(GuardToken guard) { static_cast<MemoryGuard*>(guard)->lock.lock(); }
void MemoryPlatform::leaveGuard(GuardToken guard) { static_cast<MemoryGuard*>(guard)->lock.unlock(); }
// The caller must hold the guard; the wait gives it up and has it again on return. A wait can also
// end without a wake, so the caller has to check its condition again.
void MemoryPlatform::waitInGuard(GuardToken guard) {
    auto* memoryGuard = static_cast<MemoryGuard*>(guard);
    ++waitsInGuard;
    const bool helper = std::this_thread::get_id() != madeOn_;
    if (helper) {
        std::lock_guard<std::mutex> idle(idleLock_);
        // Done while the guard is still held, so whoever enters the guard next already finds this
        // helper marked as idle.
        idleHelpers_.insert(std::this_thread::get_id());
        idleChanged_.notify_all();
    }
    memoryGuard->changed.wait(memoryGuard->lock);
    if (helper) {
        std::lock_guard<std::mutex> idle(idleLock_);
        // wakeAllInGuard has normally emptied the set by now; this covers a wait that ended by
        // itself.
        idleHelpers_.erase(std::this_thread::get_id());
    }
}
void MemoryPlatform::wakeAllInGuard(GuardToken guard) {
    {
        // Woken helpers are busy from now on, before any of them has run again.
        std::lock_guard<std::mutex> idle(idleLock_);
        idleHelpers_.clear();
    }
    static_cast<MemoryGuard*>(guard)->changed.notify_all();
}

int MemoryPlatform::findNext(SearchToken token, FoundEntry& entry) {
    if (beforeFindNext) beforeFindNext();
    auto* search = static_cast<Search*>(token);
    if (shouldFail(Call::findNext)) {
        search->failed = true;
        return 0;
    }
    if (search->next >= search->names.size()) return 0;
    entry.name = search->names[search->next].c_str();
    entry.attributes = search->attributes[search->next];
    ++search->next;
    return 1;
}

void MemoryPlatform::findClose(SearchToken token) {
    auto* search = static_cast<Search*>(token);
    if (!searches_.erase(search)) throw std::logic_error("search closed twice");
    delete search;
}

int MemoryPlatform::searchComplete(SearchToken token) {
    auto* search = static_cast<Search*>(token);
    // Already 1 once the last name has been handed out: a search with a single entry is complete
    // right after findFirst.
    return !search->failed && search->next >= search->names.size() ? 1 : 0;
}

// Helpers read folder states ahead as they read folders ahead: one at a time.
int MemoryPlatform::folderState(const char* path, FolderState& state) {
    std::lock_guard<std::mutex> lock(listFolderLock_);
    if (std::this_thread::get_id() != madeOn_) ++statesReadOnHelpers_;
    int read = 0;
    if (!shouldFail(Call::folderState)) {
        // The link itself is read, not its target, so that its reparse attribute shows.
        if (Node* node = resolve(path, false)) {
            state.lastWriteTime = node->writeTime;
            state.changeTime = node->changeTimeKnown ? node->changeTime : 0;
            state.attributes = (node->folder ? attributeDirectory : 0x20) | node->extraAttributes;
            if (node->linkTarget) state.attributes |= attributeReparsePoint;
            read = 1;
        }
    }
    // Runs after a failed read too, and with the lock still held: the hook must not call
    // folderState, listFolder or changeWhileReadAhead.
    if (afterFolderState) afterFolderState(path);
    return read;
}

// Runs the change under the lock of listFolder and folderState, so neither reads the tree halfway
// through it. The change must not call them, as a thread cannot take this lock twice.
void MemoryPlatform::changeWhileReadAhead(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(listFolderLock_);
    change();
}

int MemoryPlatform::volumeFacts(const char* path, VolumeFacts& facts) {
    if (shouldFail(Call::volumeFacts)) return 0;
    Node* node = resolve(path);
    if (!node) return 0;
    while (node->parent) node = node->parent;
    // The node has been climbed to its root, whose name starts with the drive letter. Since links
    // are followed, a link to another drive gives the facts of that drive.
    facts = volumes_[node->name[0]];
    return 1;
}

uint64_t MemoryPlatform::systemTime() { return clock; }

int MemoryPlatform::folderIdentity(const char* path, FolderIdentity& identity) {
    if (shouldFail(Call::folderIdentity)) return 0;
    Node* node = resolve(path);
    if (!node || !node->folder) return 0;
    // The same for every drive; node ids are drawn from one counter for all drives, so index alone
    // tells folders apart. A link and its target give the same identity.
    identity.volume = 7;
    identity.index = node->id;
    return 1;
}

int MemoryPlatform::pathExists(const char* path) {
    if (shouldFail(Call::pathExists)) return 0;
    // The Win32 layer hands no path longer than a text of the core to the system.
    if (std::strlen(path) > maxTextLength) return 0;
    return resolve(path) ? 1 : 0;
}

namespace {

// Bytes in the character at text: two for a lead byte with a second byte behind it.
size_t characterLength(const char* text) { return isLead(static_cast<unsigned char>(text[0])) && text[1] ? 2 : 1; }

// The matcher works on characters: "?" takes a two-byte character whole, and a second byte never
// matches a "\" or a letter of its own.
bool matchOne(const char* name, const char* mask) {
    while (*name && *mask && *mask != ';') {
        if (*mask == '*') {
            // Tries the rest of the mask at every character of the name and at its end as well:
            // for "*" against "a" only the empty rest fits.
            for (;; name += characterLength(name)) {
                if (matchOne(name, mask + 1)) return true;
                if (!*name) return false;
            }
        }
        size_t nameLength = characterLength(name), maskLength = characterLength(mask);
        if (*mask != '?') {
            if (nameLength != maskLength) return false;
            // Two-byte characters must be equal byte for byte; letter case is set aside for single
            // bytes only.
            if (nameLength == 2 ? (name[0] != mask[0] || name[1] != mask[1])
                                : std::toupper(static_cast<unsigned char>(*mask)) !=
                                      std::toupper(static_cast<unsigned char>(*name)))
                return false;
        }
        name += nameLength;
        mask += maskLength;
    }
    // The name is used up, so what is left of this pattern may only be "*". "a*" therefore matches
    // "a", but "a.*" does not.
    if (!*name) {
        while (*mask == '*') ++mask;
        if (!*mask || *mask == ';') return true;
    }
    return false;
}

}  // namespace

int MemoryPlatform::matchSpec(const char* text, const char* pattern) {
    if (walkWaitsForIdleHelpers && std::this_thread::get_id() == madeOn_) {
        std::unique_lock<std::mutex> idle(idleLock_);
        // Holds the walking thread until all running helpers wait in a guard, which puts their
        // work before the match in a fixed order. Without helpers 0 equals 0 and it goes on at
        // once.
        idleChanged_.wait(idle, [&] { return int(idleHelpers_.size()) == runningHelpers_.load(); });
    }
    // The shell's rules: "*.*" matches everything, several patterns may be given separated by
    // ";", and blanks before each pattern are skipped.
    if (std::strcmp(pattern, "*.*") == 0) return 1;
    const char* mask = pattern;
    while (*mask) {
        while (*mask == ' ') ++mask;
        if (matchOne(text, mask)) return 1;
        while (*mask && *mask != ';') ++mask;
        // Searching for ";" byte by byte is enough: second bytes in code page 932 start at 0x40,
        // and ";" is 0x3B.
        if (*mask == ';') ++mask;
    }
    return 0;
}

int MemoryPlatform::compareNoCase(const char* a, const char* b) {
    std::string left = folded(a), right = folded(b);
    // std::string compares bytes as unsigned values, so two-byte characters sort behind the ASCII
    // letters.
    return left < right ? -1 : (left == right ? 0 : 1);
}

void MemoryPlatform::upperCase(char* text) {
    std::string upper = folded(text);
    // Folding never changes the length, so the text fits in place and keeps its terminating zero.
    std::memcpy(text, upper.data(), upper.size());
}

int MemoryPlatform::isLeadByte(unsigned char byte) { return isLead(byte) ? 1 : 0; }

NameSpelling MemoryPlatform::nameSpelling() { return spelling; }

FileToken MemoryPlatform::openForReading(const char* path) {
    if (shouldFail(Call::openForReading)) return nullptr;
    if (std::strlen(path) > maxTextLength) return nullptr;
    Node* node = resolve(path);
    if (!node || node->folder || !node->readable) return nullptr;
    auto file = std::make_unique<OpenFile>(OpenFile{node, false});
    OpenFile* token = file.get();
    // files_ owns the opening under its own address, which serves as the token. While it is there,
    // isOpen reports the node as held.
    files_[token] = std::move(file);
    return token;
}

int MemoryPlatform::fileSize(FileToken file, uint64_t& size) {
    if (shouldFail(Call::fileSize)) return 0;
    size = static_cast<OpenFile*>(file)->node->content.size();
    return 1;
}

uint32_t MemoryPlatform::readBytes(FileToken file, void* buffer, uint32_t size) {
    if (shouldFail(Call::readBytes)) return 0;
    auto* open = static_cast<OpenFile*>(file);
    const std::string& content = open->node->content;
    // A file cut shorter since the last read leaves position behind its end; that gives 0 and does
    // not wrap round.
    size_t available = content.size() > open->position ? content.size() - open->position : 0;
    size_t count = available < size ? available : size;
    std::memcpy(buffer, content.data() + open->position, count);
    // A file of 10 bytes read in fours gives 4, 4, 2 and then 0. A failed call gives 0 as well.
    open->position += count;
    return uint32_t(count);
}

FileToken MemoryPlatform::createTemporaryBeside(const char* targetPath, char* temporaryPath) {
    // Every failure below leaves an empty name, so the caller has no stale path to delete.
    temporaryPath[0] = '\0';
    if (shouldFail(Call::createTemporary)) return nullptr;
    std::string target = targetPath;
    size_t slash = lastSeparator(target);
    std::string folderText = slash == std::string::npos ? "." : target.substr(0, slash);
    // For "C:\x" the part before the separator is "C:", which would mean the current folder of
    // that drive; the added "\" makes it the root. For "\x" it is empty and becomes "\".
    if (folderText.empty() || (folderText.size() == 2 && folderText[1] == ':')) folderText += "\\";
    if (folderText.size() > maxTemporaryFolderLength) return nullptr;
    char name[32];
    // The mask keeps the number to four digits: a counter of 26 gives "mvs001A.tmp".
    std::snprintf(name, sizeof name, "mvs%04X.tmp", ++temporaryCounter_ & 0xFFFF);
    std::string path = folderText + (endsWithSeparator(folderText) ? "" : "\\") + name;
    if (path.size() > maxTextLength) return nullptr;
    // The folder is found as every later call on the temporary file finds it: as a component
    // inside a path, not as a path's last one, which the file system spells differently.
    std::string leaf;
    Node* folder = resolveParent(path, leaf, false);
    // A folder without access cannot be listed, nor can a file be made in it.
    if (!folder || !folder->folder || !folder->listable) return nullptr;
    Node* node = makeChild(folder, name, false);
    std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
    auto file = std::make_unique<OpenFile>(OpenFile{node, true});
    OpenFile* token = file.get();
    files_[token] = std::move(file);
    // By now the file exists, is open and has its path written out, so the hook can act on a run
    // that is halfway through a save.
    if (onCreateTemporary) onCreateTemporary();
    return token;
}

int MemoryPlatform::writeBytes(FileToken file, const void* bytes, uint32_t size) {
    if (shouldFail(Call::writeBytes)) return 0;
    auto* open = static_cast<OpenFile*>(file);
    if (!open->writing) return 0;
    // A capacity of 0 means a disk without limit.
    if (diskCapacity) {
        // roomFor includes what the file holds already; taking that off leaves the free space.
        // With capacity 100 and 95 used, a write of 10 adds 5 bytes and fails.
        uint64_t room = roomFor(open->node) - open->node->content.size();
        if (room < size) {
            // A full disk takes what fits and fails the write.
            open->node->content.append(static_cast<const char*>(bytes), size_t(room));
            return 0;
        }
    }
    open->node->content.append(static_cast<const char*>(bytes), size);
    return 1;
}

int MemoryPlatform::flushFile(FileToken) { return shouldFail(Call::flushFile) ? 0 : 1; }

void MemoryPlatform::closeFile(FileToken file) {
    if (!files_.erase(static_cast<OpenFile*>(file))) throw std::logic_error("file closed twice");
}

int MemoryPlatform::replaceFile(const char* sourcePath, const char* targetPath) {
    if (shouldFail(Call::replaceFile)) return 0;
    Node* source = resolve(sourcePath, false);
    // All refusals come before the first detach, so a failed replacement leaves both files as they
    // were.
    if (!source || source->folder || isOpen(source)) return 0;
    std::string leaf;
    Node* folder = resolveParent(targetPath, leaf, false);
    if (!folder || leaf.empty()) return 0;
    Node* existing = resolve(targetPath, false);
    // Source and target are one entry; going on would find it open to being detached as its own
    // predecessor.
    if (existing == source) return 1;
    if (existing && (existing->folder || isOpen(existing))) return 0;
    if (existing) detach(existing);
    detach(source);
    // The name keeps the spelling it had in the folder: replacing "Data.ini" by way of "DATA.INI"
    // leaves "Data.ini". The detached node can still be read, as nodes_ keeps it. The id and times
    // at the target are now those of the source.
    source->name = existing ? existing->name : leaf;
    source->parent = folder;
    folder->children.push_back(source);
    return 1;
}

// Both ways of removing a file refuse one that is open: the Win32 layer opens files without
// delete sharing, and the removal of leftovers asks for no sharing at all.
int MemoryPlatform::removeClosedFile(const char* path) {
    Node* node = resolve(path, false);
    if (!node || node->folder || isOpen(node)) return 0;
    detach(node);
    return 1;
}

int MemoryPlatform::deleteFile(const char* path) { return shouldFail(Call::deleteFile) ? 0 : removeClosedFile(path); }

int MemoryPlatform::flushFileAt(const char* path) {
    if (shouldFail(Call::flushFileAt)) return 0;
    Node* node = resolve(path, false);
    return node && !node->folder ? 1 : 0;
}

int MemoryPlatform::deleteUnheldFile(const char* path) {
    // The same removal as deleteFile, but counted as a call of its own, so a test can fail one
    // without the other.
    return shouldFail(Call::deleteUnheldFile) ? 0 : removeClosedFile(path);
}

// The first matching line wins. found tells a key with an empty value from a key that is not
// there, as both give an empty text.
std::string MemoryPlatform::profileValue(const char* file, const char* section, const char* key, bool& found) {
    found = false;
    Node* node = resolve(file);
    if (!node || node->folder) return "";
    for (const ProfileLine& line : parseProfile(node->content)) {
        if (!line.key.empty() && line.section == folded(section) && line.key == folded(key)) {
            found = true;
            return line.value;
        }
    }
    return "";
}

int MemoryPlatform::profileInt(const char* file, const char* section, const char* key, int defaultValue) {
    if (shouldFail(Call::profileInt)) return defaultValue;
    bool found;
    std::string value = profileValue(file, section, key, found);
    // A missing file, a missing key and an empty value all give the default. A value that is no
    // number does not: "abc" stops at its first letter and gives 0.
    if (value.empty()) return defaultValue;
    // The value comes trimmed, but one taken out of quotes may still start with blanks.
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The platform reads "0x", "0o" and "0b" (in lower case only) as the base of the number.
    uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        // "-0x1F" is read as 31 in base 16 and returned as -31. The sign has to stand before the
        // prefix.
        base = p[1] == 'x' ? 16 : (p[1] == 'o' ? 8 : 2);
        p += 2;
    }
    uint32_t number = 0;
    for (;; ++p) {
        uint32_t digit;
        if (*p >= '0' && *p <= '9') {
            digit = uint32_t(*p - '0');
        } else if (*p >= 'a' && *p <= 'z') {
            digit = uint32_t(*p - 'a' + 10);
        } else if (*p >= 'A' && *p <= 'Z') {
            digit = uint32_t(*p - 'A' + 10);
        } else {
            break;
        }
        // A digit too large for the base ends the number like any other character: "12ab" gives
        // 12, "0b12" gives 1.
        if (digit >= base) break;
        // Wraps at 32 bits: "4294967297" gives 1.
        number = number * base + digit;
    }
    // Negated while unsigned, where wrapping is defined.
    return int(negative ? 0u - number : number);
}

uint32_t MemoryPlatform::profileText(const char* file, const char* section, const char* key,
                                     const char* defaultValue, char* value, uint32_t size) {
    bool found = false;
    std::string result;
    if (!shouldFail(Call::profileText)) result = profileValue(file, section, key, found);
    // Goes by found and not by the text, so a key with an empty value gives an empty text and not
    // the default. A call made to fail leaves found false and gets the default.
    if (!found) result = defaultValue ? defaultValue : "";
    // size must be at least 1, as size - 1 would wrap at 0. With size 4, "abcdef" is cut to "abc"
    // and 3 is returned.
    size_t length = result.size() < size - 1 ? result.size() : size - 1;
    std::memcpy(value, result.data(), length);
    value[length] = '\0';
    return uint32_t(length);
}

int MemoryPlatform::writeProfileText(const char* file, const char* section, const char* key, const char* value) {
    if (shouldFail(Call::writeProfileText)) return 0;
    std::string content;
    if (Node* node = resolve(file)) {
        if (node->folder) return 0;
        content = node->content;
    }
    std::vector<ProfileLine> lines = parseProfile(content);
    std::string wantedSection = folded(section), wantedKey = folded(key);
    std::string newLine = std::string(key) + "=" + value;
    // sectionHeader is -1 while the section has not been seen, its first line's index once it has,
    // and -2 when the key was found and its line changed, after which nothing is added.
    int sectionHeader = -1, lastInSection = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].section != wantedSection) continue;
        if (lines[i].key == wantedKey) {
            // The key keeps the spelling the file gives it.
            std::string body = trimmed(lines[i].text);
            lines[i].text = trimmed(body.substr(0, body.find('='))) + "=" + value;
            sectionHeader = -2;
            break;
        }
        if (sectionHeader == -1) sectionHeader = int(i);
        // Blank lines do not count, so a new key goes before the gap that parts two sections. With
        // "[a]", "x=1", "" and "[b]", a new key of a is inserted at index 2.
        if (!trimmed(lines[i].text).empty()) lastInSection = int(i);
    }
    if (sectionHeader == -1) {
        lines.push_back({"[" + std::string(section) + "]", wantedSection, "", ""});
        lines.push_back({newLine, wantedSection, wantedKey, value});
    } else if (sectionHeader >= 0) {
        lines.insert(lines.begin() + lastInSection + 1, ProfileLine{newLine, wantedSection, wantedKey, value});
    }
    std::string rendered;
    // Each line gets "\r\n", so a file with bare "\n" is changed to that throughout.
    for (const ProfileLine& line : lines) rendered += line.text + "\r\n";
    std::string leaf;
    Node* folder = resolveParent(file, leaf, false);
    // Checked here because addFile would make the missing folders and let the write succeed.
    if (!folder) return 0;
    Node* existing = resolve(file);
    if (existing && isOpen(existing)) return 0;
    // The profile functions truncate the file and write it anew, and do not look at whether the
    // writes went through.
    if (diskCapacity && rendered.size() > roomFor(existing)) rendered.resize(size_t(roomFor(existing)));
    addFile(file, rendered);
    return 1;
}

void* MemoryPlatform::allocate(size_t size) {
    if (shouldFail(Call::allocate)) return nullptr;
    // A 32-bit process cannot have blocks of a gigabyte and more.
    if (size >= (size_t(1) << 30)) return nullptr;
    // Blocks come zeroed. A size of 0 still gets one byte, so that null stands for failure alone.
    void* block = std::calloc(1, size ? size : 1);
    if (!block) return nullptr;
    blocks_[block] = size;
    return block;
}

void* MemoryPlatform::reallocate(void* block, size_t size) {
    // Handed on before shouldFail is asked, so that the call is counted once, by allocate.
    if (!block) return allocate(size);
    if (shouldFail(Call::allocate)) return nullptr;
    if (size >= (size_t(1) << 30)) return nullptr;
    auto found = blocks_.find(block);
    if (found == blocks_.end()) throw std::logic_error("reallocate of a block not allocated here");
    size_t oldSize = found->second;
    void* grown = std::realloc(block, size ? size : 1);
    // When realloc fails the old block is still valid, and it is still listed in blocks_ for
    // release.
    if (!grown) return nullptr;
    blocks_.erase(found);
    // Only the new part is zeroed, which keeps allocate's promise for a block that grows: from 8
    // to 20 bytes, 12 are cleared.
    if (size > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, size - oldSize);
    blocks_[grown] = size;
    return grown;
}

void MemoryPlatform::release(void* block) {
    // Throws before free is reached, so releasing a block twice shows up as a test error and not
    // as a damaged heap.
    if (!blocks_.erase(block)) throw std::logic_error("release of a block not allocated here");
    std::free(block);
}

WindowToken MemoryPlatform::findWindow(const char* windowClass) {
    ++windowLookups;
    if (std::strcmp(windowClass, mainWindowClass) != 0 || !windowOpen_) return 0;
    // The countdown starts only once postMessage has taken the close request. With
    // closeAfterLooks_ at 2, two more lookups find the window and the third closes it.
    if (closeRequested_ && closeAfterLooks_ >= 0) {
        if (closeAfterLooks_ == 0) {
            windowOpen_ = false;
            return 0;
        }
        --closeAfterLooks_;
    }
    return mainWindowToken;
}

int MemoryPlatform::postMessage(WindowToken window, uint32_t message) {
    if (shouldFail(Call::postMessage)) return 0;
    if (window != mainWindowToken || !windowOpen_) return 0;
    postedMessages.push_back(message);
    if (message == WM_CLOSE_FOR_SCAN) closeRequested_ = true;
    // The hook runs after the message is recorded and the close request is set, so it sees the new
    // state.
    if (onPostMessage) onPostMessage();
    return 1;
}

int MemoryPlatform::setWindowText(WindowToken window, const char* text) {
    if (window != mainWindowToken || !windowOpen_) return 0;
    mainWindowTitle = text;
    titleHistory.push_back(text);
    return 1;
}

Pumped MemoryPlatform::pumpOneMessage(WindowToken) {
    ++pumpCalls;
    // Quit goes before waiting messages and is not used up: every later call gives it again while
    // quitWaiting is set.
    if (quitWaiting) return Pumped::quit;
    if (waitingMessages == 0) return Pumped::nothing;
    --waitingMessages;
    return Pumped::message;
}

int MemoryPlatform::startProgram(const char* commandLine) {
    if (shouldFail(Call::startProgram)) return 0;
    startedPrograms.push_back(commandLine);
    if (onStartProgram) onStartProgram();
    return 1;
}

void MemoryPlatform::showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    // A missing caption is recorded as a text of its own, so tests can tell it from an empty one.
    boxes.push_back({text, caption ? caption : "(none)", icon});
}

void MemoryPlatform::lastErrorText(char* text, uint32_t size) {
    std::snprintf(text, size, "%s", lastErrorMessage.c_str());
}

const char* MemoryPlatform::commandLineArguments() { return argumentsAvailable ? arguments.c_str() : nullptr; }

// folder is written only on success and needs room for maxTextLength characters and the
// terminating zero.
FolderResult MemoryPlatform::programFolder(char* folder) {
    if (!programFolderInCodePage) return FolderResult::notInCodePage;
    if (programFolderPath.size() > maxTextLength) return FolderResult::tooLong;
    std::memcpy(folder, programFolderPath.c_str(), programFolderPath.size() + 1);
    return FolderResult::found;
}

int MemoryPlatform::setCurrentDirectory(const char* path) {
    currentDirectoryChanges.push_back(path);
    // Windows keeps the current directory in at most 258 characters and a "\", whatever the form
    // of the path it is given.
    const std::string given = path;
    const bool absolute = (given.size() >= 3 && given[1] == ':' && given[2] == '\\') || given.rfind("\\", 0) == 0;
    // A relative path is measured together with the current folder: "b\" in C:\a counts as
    // "C:\a\b", 6 characters.
    std::string full = absolute || !currentFolder_ ? given : fullPath(currentFolder_) + "\\" + given;
    // "C:\" keeps its separator, which makes it the root.
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (full.size() > longestCurrentDirectory) {
        lastErrorMessage = "The filename or extension is too long.";
        return 0;
    }
    Node* node = resolve(path);
    // setCurrentFolder throws when the path is no folder; the check turns that into the plain
    // failure the core expects.
    if (!node || !node->folder) return 0;
    setCurrentFolder(path);
    return 1;
}

LockToken MemoryPlatform::holdLock(const char* name) {
    if (shouldFail(Call::holdLock)) return nullptr;
    // Each hold gets a token of its own, the address of its copy of the name. Nothing waits here,
    // even when a lock of the same name is held.
    auto lock = std::make_unique<std::string>(name);
    std::string* token = lock.get();
    locks_[token] = std::move(lock);
    lockEvents.push_back(std::string("hold ") + name);
    if (onHoldLock) onHoldLock();
    return token;
}

void MemoryPlatform::releaseLock(LockToken lock) {
    auto held = locks_.find(static_cast<std::string*>(lock));
    if (held == locks_.end()) throw std::logic_error("released a lock that is not held");
    // The name is read before the erase, which destroys the string it lies in.
    lockEvents.push_back("release " + *held->second);
    locks_.erase(held);
    if (onReleaseLock) onReleaseLock();
}

void MemoryPlatform::debugOutput(const char* text) { debugLines.push_back(text); }

void MemoryPlatform::sleep(uint32_t milliseconds) {
    // Only records the time asked for and returns at once; ticks and clock do not move.
    sleeps.push_back(milliseconds);
    if (sleeps.size() > endlessWaitSleeps) throw std::runtime_error("the run waits without end");
}

uint32_t MemoryPlatform::tickCount() { return ticks; }

void MemoryPlatform::endProcess(int exitCode) {
    // Taken before the throw, as the unwinding may run code that joins helpers.
    helpersRunningAtEnd = runningHelpers_;
    // Stands in for the end of the process: the exception leaves the core's code without returning
    // to it and brings the exit code to the test.
    throw ProcessEnded{exitCode};
}
