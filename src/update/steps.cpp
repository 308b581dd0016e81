// The version update is not a synchronization step; its sources join the core
// library from this folder.
