/*
 * Tests a singly linked list made of raw char blocks. Each block starts with the link pointer, and
 * its data area follows at once. AddToLinkedList appends a NUL-terminated string, and
 * AddToLinkedListEx appends a counted run of bytes. Both update head and tail through the pointers
 * they are given. LinkedListNext and LinkedListData read a node, and FreeLinkedList releases every
 * block and sets head and tail to null.
 */
#include "util/linkedlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pelrin {
namespace {

// The bytes of a node's data area of the given size.
std::string DataBytes(const char* node, std::size_t size)
{
    // Reads exactly size bytes, so zero bytes inside are kept. size must not exceed the node's
    // data area.
    return std::string(LinkedListData(node), size);
}

// The strings of a list, read from the head along the links.
std::vector<std::string> Strings(const char* head)
{
    // The walk ends at a null link. Each data area is read as a C string, so it stops at its first
    // zero byte.
    std::vector<std::string> out;
    for (const char* node = head; node; node = LinkedListNext(node))
        out.emplace_back(LinkedListData(node));
    return out;
}

TEST(LinkedList, FirstAppendSetsHeadAndTailToOneNode)
{
    char* head = nullptr;
    char* tail = nullptr;
    // A null head and tail is the empty list that the first append starts from.
    char* node = AddToLinkedList(&head, &tail, "abc");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(head, node);
    EXPECT_EQ(tail, node);
    EXPECT_EQ(LinkedListNext(node), nullptr);
    // The link is the first bytes of the block and the data follows it at once.
    char* link = reinterpret_cast<char*>(1);
    std::memcpy(&link, node, sizeof link);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(LinkedListData(node), node + sizeof(char*));
    EXPECT_EQ(DataBytes(node, 4), std::string("abc\0", 4));
    FreeLinkedList(&head, &tail);
}

// The data area is the byte count (plus one for a string's terminator), rounded up to an even size
// with zero padding. For example, "abcd" is 5 bytes, rounded to 6.
TEST(LinkedList, DataAreaIsRoundedUpToEvenAndZeroFilled)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool asString;
        std::string data;   // the whole data area
    };
    const Case cases[] = {
        {"empty string: two zero bytes", "", true, std::string(2, '\0')},
        {"3 characters and terminator: 4 bytes", "abc", true, std::string("abc\0", 4)},
        {"4 characters and terminator: 6 bytes", "abcd", true, std::string("abcd\0\0", 6)},
        {"Ex with 3 bytes: 4 bytes, the last zero", "xyz", false, std::string("xyz\0", 4)},
        {"Ex with 4 bytes: exactly those", "wxyz", false, "wxyz"},
        {"Ex keeps zero bytes", std::string("a\0b", 3), false, std::string("a\0b\0", 4)},
        {"Ex with no bytes", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char* head = nullptr;
        char* tail = nullptr;
        // asString picks the string form, which adds a terminator, or the counted form, which
        // stores only the given bytes.
        char* node = c.asString ? AddToLinkedList(&head, &tail, c.bytes.c_str())
                                : AddToLinkedListEx(&head, &tail, c.bytes.data(),
                                                    static_cast<int>(c.bytes.size()));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(DataBytes(node, c.data.size()), c.data);
        // Under AddressSanitizer a read past the block would be caught here.
        FreeLinkedList(&head, &tail);
    }
}

TEST(LinkedList, AppendsLinkInOrder)
{
    char* head = nullptr;
    char* tail = nullptr;
    char* first = AddToLinkedList(&head, &tail, "first");
    char* second = AddToLinkedList(&head, &tail, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(head, first);
    EXPECT_EQ(tail, second);
    EXPECT_EQ(LinkedListNext(first), second);
    EXPECT_EQ(LinkedListNext(second), nullptr);
    // No terminator is passed for "3rd", yet it reads back as a string below. Rounding 3 bytes up
    // to 4 zero-fills the fourth byte.
    char* third = AddToLinkedListEx(&head, &tail, "3rd", 3);
    EXPECT_EQ(LinkedListNext(second), third);
    EXPECT_EQ(tail, third);
    EXPECT_EQ(Strings(head), (std::vector<std::string>{"first", "second", "3rd"}));
    FreeLinkedList(&head, &tail);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(tail, nullptr);
}

TEST(LinkedList, FreeEmptiesTheList)
{
    char* head = nullptr;
    char* tail = nullptr;
    // Freeing an empty list is allowed and leaves both pointers null.
    FreeLinkedList(&head, &tail);   // empty list
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(tail, nullptr);

    // A null head or tail pointer is ignored rather than dereferenced.
    FreeLinkedList(nullptr, &tail);   // null arguments: nothing happens
    FreeLinkedList(&head, nullptr);

    // A freed list can be used again.
    ASSERT_NE(AddToLinkedList(&head, &tail, "again"), nullptr);
    EXPECT_EQ(Strings(head), std::vector<std::string>{"again"});
    FreeLinkedList(&head, &tail);
    EXPECT_EQ(head, nullptr);
}

TEST(LinkedList, NegativeLengthIsRefused)
{
    char* head = nullptr;
    char* tail = nullptr;
    // A negative count returns null before anything is linked in, so head and tail stay null.
    EXPECT_EQ(AddToLinkedListEx(&head, &tail, "abc", -1), nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(tail, nullptr);
}

} // namespace
} // namespace pelrin
