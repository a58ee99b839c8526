#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** What ReadBoundedTree gives: the tree, or an invalid tree and the reason. */
struct BoundedTreeResult
{
    juce::ValueTree tree;
    juce::String error;

    bool IsValid() const { return tree.isValid(); }
};

/** Reads a tree in JUCE's binary ValueTree form (ValueTree::writeToStream) from bytes that came
    from outside: a host's saved state, a resource, the product data file. For everything JUCE
    writes the tree equals ValueTree::readFromStream's; anything else is refused with a reason
    instead of trusting it:
    - every count is checked against the bytes that remain, and nothing is reserved ahead;
    - trees and arrays nest at most maxTreeDepth deep, so reading (and later destroying) the
      tree never runs out of stack;
    - a tree holds at most maxTreeProperties properties (JUCE looks names up one by one, so a
      larger set would cost time by the square of its size), each name once;
    - each value's size must match its type and lie inside the data;
    - texts are made valid UTF-8 (see TextFromOutsideBytes).
    Bytes after the tree are ignored, as JUCE does. Memory used stays within a fixed multiple of
    the input size. Any thread; no shared state. */
BoundedTreeResult ReadBoundedTree (const void* data, size_t size);

constexpr int maxTreeDepth = 64;
constexpr int maxTreeProperties = 1024;
