#pragma once

// A minimal singly linked list of strings or byte blocks, held by the caller as a head and a tail
// variable (both null when the list is empty). A node is one zero-filled block from calloc: the
// address of the next node (null in the last one) in its first pointer-sized bytes, then the data,
// whose size is rounded up to an even number of bytes. The head, the tail and the links hold node
// addresses. Only FreeLinkedList releases nodes.

namespace pelrin {

// Appends szString with its terminating zero; returns the new node, or null when no memory could
// be obtained (the list is then unchanged).
char* AddToLinkedList(char** pListStart, char** pListEnd, const char* szString);

// Appends exactly nLen bytes from sString (no terminator is added); returns the new node, or null
// when no memory could be obtained or nLen is negative (the list is then unchanged).
char* AddToLinkedListEx(char** pListStart, char** pListEnd, const char* sString, int nLen);

// Releases every node and sets head and tail to null; does nothing if either argument is null.
void FreeLinkedList(char** pListStart, char** pListEnd);

// The node after node (null after the last one).
char* LinkedListNext(const char* node);

// The data of node, just after its link.
char* LinkedListData(char* node);
const char* LinkedListData(const char* node);

} // namespace pelrin
