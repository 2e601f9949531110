#include <gtest/gtest.h>

#include "host/sdk.h"

namespace
{

// A record of one value change, logging what it is asked to do.
class CSet : public RestoreObj
{
public:
	CSet(int& target, int to, std::vector<std::string>& log, std::string name)
		: _Target(target), _Before(target), _After(to), _Log(log), _Name(std::move(name))
	{
		target = to;
	}
	~CSet() override { _Log.push_back("delete " + _Name); }
	void Restore(int isUndo) override
	{
		_Target = _Before;
		_Log.push_back("restore" + std::to_string(isUndo) + " " + _Name);
	}
	void Redo() override
	{
		_Target = _After;
		_Log.push_back("redo " + _Name);
	}
	void EndHold() override { _Log.push_back("end " + _Name); }
	TSTR Description() override { return _Name; }

private:
	int& _Target;
	int _Before, _After;
	std::vector<std::string>& _Log;
	std::string _Name;
};

class HostHold : public testing::Test
{
protected:
	void SetUp() override { GetSystemSetting(SYSSET_CLEAR_UNDO); }
	void TearDown() override { GetSystemSetting(SYSSET_CLEAR_UNDO); }
	void put(const std::string& name, int to) { theHold.Put(new CSet(Value, to, Log, name)); }
	int Value = 0;
	std::vector<std::string> Log;
};

} // namespace

TEST_F(HostHold, AcceptUndoRedo)
{
	// Outside a hold a record is deleted at once.
	put("lost", 5);
	EXPECT_EQ(Log, (std::vector<std::string>{"delete lost"}));
	Log.clear();
	Value = 0;
	theHold.Begin();
	EXPECT_TRUE(theHold.Holding());
	put("a", 1);
	put("b", 2);
	theHold.Accept("Move");
	EXPECT_FALSE(theHold.Holding());
	EXPECT_EQ(Log, (std::vector<std::string>{"end a", "end b"}));
	theHold.Begin();
	put("c", 3);
	theHold.Accept("Weld");
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Move", "Weld"}));
	// An empty hold makes no entry.
	theHold.Begin();
	theHold.Accept("Nothing");
	EXPECT_EQ(theHold.UndoTexts().size(), 2u);

	Log.clear();
	ASSERT_TRUE(theHold.Undo());
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(Value, 0);
	EXPECT_EQ(Log, (std::vector<std::string>{"restore1 c", "restore1 b", "restore1 a"}));
	EXPECT_FALSE(theHold.Undo());
	Log.clear();
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(Value, 2);
	EXPECT_EQ(Log, (std::vector<std::string>{"redo a", "redo b"}));
	EXPECT_EQ(theHold.RedoTexts(), (std::vector<std::string>{"Weld"}));
	// A new entry drops the redo side.
	Log.clear();
	theHold.Begin();
	put("d", 4);
	theHold.Accept("Attach");
	EXPECT_EQ(Log, (std::vector<std::string>{"end d", "delete c"}));
	EXPECT_TRUE(theHold.RedoTexts().empty());
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Move", "Attach"}));
	// Clearing the stack deletes every record.
	Log.clear();
	GetSystemSetting(SYSSET_CLEAR_UNDO);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	EXPECT_EQ(Log.size(), 3u);
}

TEST_F(HostHold, CancelEndSuspendAndSuperHolds)
{
	theHold.Begin();
	put("a", 1);
	put("b", 2);
	theHold.Cancel();
	EXPECT_EQ(Value, 0);
	EXPECT_EQ(Log, (std::vector<std::string>{"restore0 b", "restore0 a", "delete a", "delete b"}));
	EXPECT_TRUE(theHold.UndoTexts().empty());
	// End keeps the change and makes no entry.
	Log.clear();
	theHold.Begin();
	put("c", 3);
	theHold.End();
	EXPECT_EQ(Value, 3);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	// Suspended, a hold takes nothing.
	theHold.Begin();
	theHold.Suspend();
	EXPECT_FALSE(theHold.Holding());
	put("d", 4);
	theHold.Resume();
	EXPECT_TRUE(theHold.Holding());
	theHold.Accept("None");
	EXPECT_TRUE(theHold.UndoTexts().empty());

	// A super hold makes one entry of the holds accepted inside it.
	theHold.SuperBegin();
	for (int i = 0; i < 3; ++i)
	{
		theHold.Begin();
		put("s" + std::to_string(i), 10 + i);
		theHold.Accept("Step");
	}
	theHold.SuperAccept("Extrude");
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Extrude"}));
	theHold.Undo();
	EXPECT_EQ(Value, 4);
	// A cancelled super hold restores what its holds accepted.
	theHold.SuperBegin();
	theHold.Begin();
	put("x", 20);
	theHold.Accept("Step");
	theHold.SuperCancel();
	EXPECT_EQ(Value, 4);
	EXPECT_TRUE(theHold.UndoTexts().empty());
}

TEST(HostChunks, WideStringsAndMarks)
{
	ISave s;
	s.BeginChunk(1);
	s.WriteWString(u"Tuile \u00e9t\u00e9");
	s.WriteWString(u"");
	s.EndChunk();
	// Little-endian 16-bit units with a zero.
	EXPECT_EQ(s.Bytes()[6], uint8_t('T'));
	EXPECT_EQ(s.Bytes()[7], 0);
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	char16_t *a = nullptr, *b = nullptr;
	ASSERT_EQ(l.ReadWStringChunk(&a), IO_OK);
	ASSERT_EQ(l.ReadWStringChunk(&b), IO_OK);
	EXPECT_EQ(std::u16string(a), u"Tuile \u00e9t\u00e9"); // still valid after the second read
	EXPECT_EQ(std::u16string(b), u"");
	EXPECT_EQ(l.ReadWStringChunk(&b), IO_ERROR);
	// A string without its zero is refused.
	ISave t;
	t.BeginChunk(1);
	ULONG w;
	t.Write(u"ab", 4, &w);
	t.EndChunk();
	ILoad lt(t.Bytes());
	lt.OpenChunk();
	EXPECT_EQ(lt.ReadWStringChunk(&a), IO_ERROR);
	EXPECT_FALSE(lt.IsObsolete());
	lt.SetObsolete();
	EXPECT_TRUE(lt.IsObsolete());
}
