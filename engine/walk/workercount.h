#pragma once

// How many folders a job or an undo works on at once, by the file system of its top folder (see
// platform/os/fstraits.h and docs/engine.md).

namespace pelrin {

// How many folder workers a tree gets whose top folder is on a file system of type fsType
// (statfs's f_type): several where every call waits for a round trip or for a process of its own
// (FUSE, NFS, SMB/CIFS, Ceph, 9P, AFS, Coda), one elsewhere. The job and the undo both ask it.
int FolderWorkersOn(unsigned long fsType);

// How many folder workers a job gets on such a file system: FolderWorkersOn's where each call waits;
// on a local file system that renames in different folders at once (ext4, XFS, Btrfs, tmpfs) one
// per processor the program may run on, at most 4; one elsewhere. The undo keeps FolderWorkersOn:
// its lines go through its caller's thread, which costs more than a second processor gains.
int JobFolderWorkersOn(unsigned long fsType);

// The number of folder workers asked for in the environment (PELRIN_FOLDER_WORKERS, 1 to 64; 1
// walks one folder at a time, depth first, as a job without workers); 0 when none or no valid
// number is given, and the rules above decide.
int ChosenFolderWorkers();

} // namespace pelrin
