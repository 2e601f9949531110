/*
 * Keeps an in-process clipboard: byte blocks stored by format number, with one mutex guarding the
 * data and both flags. A caller must open it before emptying, writing or reading, and those calls
 * return false otherwise. Checking for a format works without opening, and closing leaves the data
 * in place for the next opener.
 */
#include "win/clipboard.h"

namespace VXWIN
{

CClipboard& CClipboard::instance()
{
	static CClipboard clipboard;
	return clipboard;
}

bool CClipboard::open()
{
	std::lock_guard<std::mutex> lock(_Mutex);
	// No owner is recorded, so a second open fails even for the caller that already holds it.
	if (_Open || _HeldElsewhere)
		return false;
	_Open = true;
	return true;
}

bool CClipboard::close()
{
	std::lock_guard<std::mutex> lock(_Mutex);
	bool was = _Open;
	_Open = false;
	return was;
}

bool CClipboard::empty()
{
	std::lock_guard<std::mutex> lock(_Mutex);
	if (!_Open)
		return false;
	_Data.clear();
	return true;
}

bool CClipboard::isFormatAvailable(uint32 format)
{
	std::lock_guard<std::mutex> lock(_Mutex);
	return _Data.count(format) != 0;
}

bool CClipboard::setData(uint32 format, std::vector<uint8> bytes)
{
	std::lock_guard<std::mutex> lock(_Mutex);
	if (!_Open)
		return false;
	_Data[format] = std::move(bytes);
	return true;
}

bool CClipboard::getData(uint32 format, std::vector<uint8>& bytes)
{
	std::lock_guard<std::mutex> lock(_Mutex);
	if (!_Open)
		return false;
	auto it = _Data.find(format);
	if (it == _Data.end())
		return false;
	bytes = it->second;
	return true;
}

void CClipboard::setHeldByOtherProgram(bool held)
{
	std::lock_guard<std::mutex> lock(_Mutex);
	_HeldElsewhere = held;
}

void CClipboard::reset()
{
	std::lock_guard<std::mutex> lock(_Mutex);
	_Data.clear();
	_Open = false;
	_HeldElsewhere = false;
}

bool CClipboard::isOpen()
{
	std::lock_guard<std::mutex> lock(_Mutex);
	return _Open;
}

} // namespace VXWIN
