#pragma once
// Whether a project file holds the whole of what its writer wrote. The format has no
// length or end mark of its own; what tells a file cut short is that every line the
// writers put down ends with a line end, and that this program's writer closes each
// part it writes with a key it always writes.

// True for a file that starts as a project file does and stops part-way: the head
// alone, a last line without its line end, a zero byte, or (in a file of this
// program's writer) a head, part or track without the key the writer always puts
// last in it. False for a whole file, for one that cannot be read, and for one that
// does not start as a project file (the kind check refuses that).
bool ProjectFileCutShort(const char* path);
