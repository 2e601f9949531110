/*
 * Collects failure lines in order of arrival within fixed bounds and replays them. push_back fills
 * _First until a line breaks a bound, then sends that line and the later ones to _Last, a sliding
 * window that counts what it drops. spill moves _First to the file in batches, and each replays
 * file, _First, the count and _Last, which is arrival order. _FileBytes marks the end of the
 * complete records, for writing and reading alike.
 */
#include "failure_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "vyx/misc/string_common.h"

CFailureLines::CFailureLines(const CBounds& bounds, std::string folder) : _Bounds(bounds), _Folder(std::move(folder)) {}

CFailureLines::~CFailureLines()
{
	if (_File >= 0)
		::close(_File);
}

void CFailureLines::push_back(const std::string& line)
{
	++_Count;
	if (!_FirstFull)
	{
		// Counted as if already in the file, length prefix included: a 12-byte line costs 20.
		const uint64_t cost = sizeof(uint64_t) + line.size();
		if (_First.size() + _FirstCount < _Bounds.FirstLines && _FirstFileBytes + cost <= _Bounds.FileBytes)
		{
			_First.push_back(line);
			_FirstBytes += line.size();
			_FirstFileBytes += cost;
			if (_FirstBytes >= _Bounds.InMemory)
				spill();
			return;
		}
		// Stays set, so a shorter line that would still fit cannot be told ahead of an earlier
		// one.
		_FirstFull = true;
	}
	_Last.push_back(line);
	_LastBytes += line.size();
	// With LastLines at 1000, the 1001st line here drops the oldest and _LeftOut becomes 1.
	while (_Last.size() > 1 && (_Last.size() > _Bounds.LastLines || _LastBytes > _Bounds.LastBytes))
	{
		_LastBytes -= _Last.front().size();
		_Last.pop_front();
		++_LeftOut;
	}
}

// The first lines held go to the file, each after its length; they stay in memory when the file
// cannot be made or written, what was written of them taken back.
void CFailureLines::spill()
{
	if (_NoFile)
		return;
	if (_File < 0)
	{
		std::error_code ec;
		const std::string folder = _Folder.empty() ? std::filesystem::temp_directory_path(ec).string() : _Folder;
		// A file of no name: nothing is left behind, however the host ends.
		_File = ec ? -1 : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
		if (_File < 0)
		{
			_NoFile = true;
			return;
		}
	}
	std::string records;
	for (const std::string& line : _First)
	{
		const uint64_t size = line.size();
		records.append(reinterpret_cast<const char*>(&size), sizeof size).append(line);
	}
	size_t written = 0;
	while (written < records.size())
	{
		const ssize_t n =
		    ::pwrite(_File, records.data() + written, records.size() - written, off_t(_FileBytes + written));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			if (::ftruncate(_File, off_t(_FileBytes)) != 0)
			{
				// What the file holds past its lines is never read.
			}
			// Not retried: _First then keeps growing in memory, still under the FirstLines and
			// FileBytes bounds.
			_NoFile = true;
			return;
		}
		written += size_t(n);
	}
	// Moved only after the whole batch is written, so a failed batch leaves no partial record
	// inside the counted range.
	_FileBytes += records.size();
	_FirstCount += _First.size();
	_First.clear();
	_FirstBytes = 0;
}

void CFailureLines::each(const std::function<void(const std::string&)>& f)
{
	uint64_t at = 0;
	std::string line;
	const auto read = [this, &at](void* to, size_t size)
	{
		size_t got = 0;
		while (got < size)
		{
			const ssize_t n = ::pread(_File, static_cast<char*>(to) + got, size - got, off_t(at + got));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			got += size_t(n);
		}
		at += size;
		return true;
	};
	uint64_t size = 0;
	// The length is checked against what remains before the resize; a failed read ends only the
	// file's part, and the lines in memory still follow.
	while (at < _FileBytes && read(&size, sizeof size) && size <= _FileBytes - at)
	{
		line.resize(size_t(size));
		if (!read(line.data(), line.size()))
			break;
		f(line);
	}
	for (const std::string& l : _First)
		f(l);
	if (_LeftOut)
		f("... " + std::to_string(_LeftOut) + (_LeftOut == 1 ? " failure line" : " failure lines") + " left out ...");
	for (const std::string& l : _Last)
		f(l);
}

void CFailureLines::tell()
{
	each([](const std::string& line)
	     { std::fprintf(stderr, "vyx_host: %s\n", VXMISC::escapeForDisplay(line).c_str()); });
}
