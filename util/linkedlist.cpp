#include "util/linkedlist.h"

#include <cstdlib>
#include <cstring>

namespace pelrin {

namespace {

// The link is kept as raw bytes at the start of the block, so it is read and written with memcpy
// (the data that follows it has no alignment of its own to respect).
void WriteLink(char* node, char* next)
{
    std::memcpy(node, &next, sizeof next);
}

char* ReadLink(const char* node)
{
    char* next = nullptr;
    std::memcpy(&next, node, sizeof next);
    return next;
}

char* Append(char** pListStart, char** pListEnd, const char* data, std::size_t nData)
{
    const std::size_t dataSize = nData + (nData & 1u);   // rounded up to an even size
    char* node = static_cast<char*>(std::calloc(1, sizeof(char*) + dataSize));
    if (!node)
        return nullptr;
    if (nData > 0)
        std::memcpy(node + sizeof(char*), data, nData);
    if (*pListEnd)
        WriteLink(*pListEnd, node);
    else
        *pListStart = node;
    *pListEnd = node;
    return node;
}

} // namespace

char* AddToLinkedList(char** pListStart, char** pListEnd, const char* szString)
{
    return Append(pListStart, pListEnd, szString, std::strlen(szString) + 1);
}

char* AddToLinkedListEx(char** pListStart, char** pListEnd, const char* sString, int nLen)
{
    if (nLen < 0)
        return nullptr;
    return Append(pListStart, pListEnd, sString, static_cast<std::size_t>(nLen));
}

void FreeLinkedList(char** pListStart, char** pListEnd)
{
    if (!pListStart || !pListEnd)
        return;
    char* node = *pListStart;
    while (node) {
        char* next = ReadLink(node);
        std::free(node);
        node = next;
    }
    *pListStart = nullptr;
    *pListEnd = nullptr;
}

char* LinkedListNext(const char* node)
{
    return ReadLink(node);
}

char* LinkedListData(char* node)
{
    return node + sizeof(char*);
}

const char* LinkedListData(const char* node)
{
    return node + sizeof(char*);
}

} // namespace pelrin
