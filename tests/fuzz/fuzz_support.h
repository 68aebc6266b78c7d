#pragma once
// What the fuzz targets share: one set of private state roots for the whole process,
// and the input written as a file where a parser reads files.
#include <cstddef>
#include <cstdint>
#include <string>

namespace halverd::fuzz {

// The scratch folder (a host path) under the process's private roots, made on first use.
const std::string& Scratch();

// Writes the input as Scratch()/name; returns the host path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// The Windows-form name of a host path.
std::string Win(const std::string& host);

// Removes a file or folder under the scratch folder and everything in it.
void Remove(const std::string& host);

} // namespace halverd::fuzz
