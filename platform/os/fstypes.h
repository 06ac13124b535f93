#pragma once

// The file system types (statfs's f_type) the engine tells apart that not every kernel header
// names; linux/magic.h names the others.

namespace pelrin::fstype {

inline constexpr unsigned long kFuse = 0x65735546UL;    // every FUSE file system, fuseblk included
inline constexpr unsigned long kExfat = 0x2011BAB0UL;   // the kernel's own exFAT
inline constexpr unsigned long kSmb2 = 0xFE534D42UL;
inline constexpr unsigned long kCifs = 0xFF534D42UL;
inline constexpr unsigned long kCeph = 0x00C36400UL;

} // namespace pelrin::fstype
