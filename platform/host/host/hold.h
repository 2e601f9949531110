// Host stand-in: the undo holder. Records put between Begin and Accept make one undo entry under
// the text given; super holds gather the entries accepted inside them into one.
#ifndef VX_HOST_HOLD_H
#define VX_HOST_HOLD_H

#include <memory>
#include <string>
#include <vector>

#include "host/max_types.h"

class VXHOST_API RestoreObj
{
public:
	virtual ~RestoreObj() = default;
	// Puts back the state before the change; isUndo is 0 when a hold is cancelled.
	virtual void Restore(int isUndo) = 0;
	virtual void Redo() = 0;
	virtual int Size() { return 1; }
	// Called once the hold that holds this record is accepted or ended.
	virtual void EndHold() {}
	virtual TSTR Description() { return TSTR("---"); }
};

class VXHOST_API Hold
{
public:
	// Undo entries kept: a new one past these deletes the oldest.
	static constexpr size_t UndoLevels = 20;

	Hold();
	~Hold();
	void Begin();
	// Outside a hold (or while suspended) the record is deleted at once.
	void Put(RestoreObj* rob);
	void Accept(const char* text);
	void Accept(const TSTR& text) { Accept(text.c_str()); }
	// Restores what was put, last first, and deletes it.
	void Cancel();
	// Ends the hold without an entry: the records are dropped.
	void End();
	BOOL Holding() const { return _Level > 0 && _Suspended == 0; }
	void Suspend() { ++_Suspended; }
	void Resume()
	{
		if (_Suspended > 0)
			--_Suspended;
	}
	BOOL IsSuspended() const { return _Suspended > 0; }
	void SuperBegin();
	void SuperAccept(const char* text);
	void SuperAccept(const TSTR& text) { SuperAccept(text.c_str()); }
	void SuperCancel();

	// The stack, for tests and the host's menu: undo restores the newest entry, last record
	// first; redo replays the newest undone one in order.
	bool Undo();
	bool Redo();
	std::vector<std::string> UndoTexts() const; // oldest first
	std::vector<std::string> RedoTexts() const; // next to redo last
	void ClearStack();

private:
	struct CEntry
	{
		std::string Text;
		std::vector<std::unique_ptr<RestoreObj>> Records;
	};
	void push(CEntry e);
	int _Level = 0, _Suspended = 0, _SuperLevel = 0;
	std::vector<std::unique_ptr<RestoreObj>> _Pending, _SuperPending;
	std::vector<CEntry> _Undo, _Redo;
};

// The process's holder.
VXHOST_API Hold& GetHold();
#define theHold (GetHold())

// System settings by id; 2 clears the undo stack.
constexpr int SYSSET_CLEAR_UNDO = 2;
VXHOST_API int GetSystemSetting(int id);

#endif
