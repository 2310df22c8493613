// The manager's stream factories that need more than a constructor, and its
// temporary file: an append-only store in which a client caches whole streams
// so that the recorder is fed from the local disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"
#include "zelk/istring.h"

namespace zelk {

// A file stream over the path, read through a window of at least 64 KiB, over
// the bytes [start, start + length); length 0 reaches to the end of the file.
Ref<IDataStream> OpenFileRange(IMessageSource* source, IString* path, uint64_t start,
                               uint64_t length);

// Any block stream as a data stream, through a window of 16 blocks.
Ref<IDataStream> OpenBlockStream(IMessageSource* source, IBlockStream* blocks);

// False, with code -19 and the system's error, when the file cannot be
// deleted; false without a report when there is no name.
bool DeleteTemporaryFile(IMessageSource* source, IString* name);

// How cached bytes reach the file: write(2) in the product, a failing stand-in
// in the tests of a full disk.
using CacheWriteFn = ssize_t (*)(int fd, const void* buf, size_t n);

// Appends the whole stream to the file and returns a stream over exactly the
// appended bytes. Null when there is no name, the file fails, the client
// aborts, or the stream ends early or fails: a stream is never returned over
// bytes that were not written.
Ref<IDataStream> CacheStreamInFile(IMessageSource* source, IString* name, IDataStream* stream,
                                   CacheWriteFn write_fn = nullptr);

}  // namespace zelk
