#include <algorithm>

#include "host/hold.h"

Hold::Hold() = default;
Hold::~Hold() = default;

void Hold::Begin()
{
	++_Level;
}

void Hold::Put(RestoreObj* rob)
{
	if (!rob)
		return;
	if (!Holding())
	{
		delete rob;
		return;
	}
	_Pending.emplace_back(rob);
}

void Hold::push(CEntry e)
{
	_Redo.clear(); // a new entry drops what was undone
	if (_Undo.size() >= UndoLevels)
		_Undo.erase(_Undo.begin(), _Undo.end() - ptrdiff_t(UndoLevels - 1));
	_Undo.push_back(std::move(e));
}

void Hold::Accept(const char* text)
{
	if (_Level == 0 || --_Level > 0)
		return;
	std::vector<std::unique_ptr<RestoreObj>> records = std::move(_Pending);
	_Pending.clear();
	for (auto& r : records)
		r->EndHold();
	if (records.empty())
		return;
	if (_SuperLevel > 0)
	{
		for (auto& r : records)
			_SuperPending.push_back(std::move(r));
		return;
	}
	push(CEntry{text ? text : "", std::move(records)});
}

void Hold::Cancel()
{
	if (_Level == 0 || --_Level > 0)
		return;
	std::vector<std::unique_ptr<RestoreObj>> records = std::move(_Pending);
	_Pending.clear();
	for (auto it = records.rbegin(); it != records.rend(); ++it)
		(*it)->Restore(0);
}

void Hold::End()
{
	if (_Level == 0 || --_Level > 0)
		return;
	std::vector<std::unique_ptr<RestoreObj>> records = std::move(_Pending);
	_Pending.clear();
	for (auto& r : records)
		r->EndHold();
}

void Hold::SuperBegin()
{
	++_SuperLevel;
}

void Hold::SuperAccept(const char* text)
{
	if (_SuperLevel == 0 || --_SuperLevel > 0)
		return;
	std::vector<std::unique_ptr<RestoreObj>> records = std::move(_SuperPending);
	_SuperPending.clear();
	if (!records.empty())
		push(CEntry{text ? text : "", std::move(records)});
}

void Hold::SuperCancel()
{
	if (_SuperLevel == 0 || --_SuperLevel > 0)
		return;
	std::vector<std::unique_ptr<RestoreObj>> records = std::move(_SuperPending);
	_SuperPending.clear();
	for (auto it = records.rbegin(); it != records.rend(); ++it)
		(*it)->Restore(0);
}

bool Hold::Undo()
{
	if (_Undo.empty() || _Level > 0)
		return false;
	CEntry e = std::move(_Undo.back());
	_Undo.pop_back();
	for (auto it = e.Records.rbegin(); it != e.Records.rend(); ++it)
		(*it)->Restore(1);
	_Redo.push_back(std::move(e));
	return true;
}

bool Hold::Redo()
{
	if (_Redo.empty() || _Level > 0)
		return false;
	CEntry e = std::move(_Redo.back());
	_Redo.pop_back();
	for (auto& r : e.Records)
		r->Redo();
	_Undo.push_back(std::move(e));
	return true;
}

std::vector<std::string> Hold::UndoTexts() const
{
	std::vector<std::string> t;
	for (const CEntry& e : _Undo)
		t.push_back(e.Text);
	return t;
}

std::vector<std::string> Hold::RedoTexts() const
{
	std::vector<std::string> t;
	for (const CEntry& e : _Redo)
		t.push_back(e.Text);
	return t;
}

void Hold::ClearStack()
{
	_Undo.clear();
	_Redo.clear();
}

Hold& GetHold()
{
	// Lives with the process, as the interface: its records may hold scene nodes.
	static Hold* hold = new Hold;
	return *hold;
}

int GetSystemSetting(int id)
{
	if (id == SYSSET_CLEAR_UNDO)
		theHold.ClearStack();
	return 0;
}
