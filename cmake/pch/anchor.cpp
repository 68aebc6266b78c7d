// The one source of the target that makes a precompiled header.
