#include <gtest/gtest.h>
#include <algorithm>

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

TEST(HostNamedSets, ListOperationsAndChunks)
{
	GenericNamedSelSetList list;
	BitArray a(5), b(3);
	a.Set(1), a.Set(4), b.Set(0);
	list.AppendSet(a, 7, "Front");
	list.AppendSet(b, 9, "Back");
	ASSERT_EQ(list.Count(), 2);
	EXPECT_EQ(*list.GetSet(TSTR("Front")), a);
	EXPECT_EQ(list.GetSet(DWORD_t(9)), list.GetSetByIndex(1));
	EXPECT_EQ(list.GetSet(TSTR("None")), nullptr);
	EXPECT_EQ(list.GetSetByIndex(2), nullptr);
	EXPECT_TRUE(list.RenameSet("Back", "Rear"));
	EXPECT_FALSE(list.RenameSet("Back", "Again"));
	EXPECT_EQ(list.GetName(1), "Rear");
	list[1].Set(2);
	EXPECT_TRUE((*list.GetSetByIndex(1))[2]);
	// A copy owns its own sets.
	GenericNamedSelSetList copy = list;
	copy[0].ClearAll();
	EXPECT_EQ(list[0].NumberSet(), 2);

	ISave s;
	s.BeginChunk(0x10);
	ASSERT_EQ(list.Save(&s), IO_OK);
	s.EndChunk();
	GenericNamedSelSetList back;
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	ASSERT_EQ(back.Load(&l), IO_OK);
	EXPECT_TRUE(back == list);
	// A set whose size claims more bits than its chunk holds, or the largest size a file can
	// claim; a cut stream.
	std::vector<uint8_t> bad = s.Bytes(), largest = s.Bytes();
	for (size_t at = 0; at + 1 < bad.size(); ++at)
		if (bad[at] == 0x47 && bad[at + 1] == 0x28) // the first bits chunk
		{
			bad[at + 6] = 0xff;
			const uint8_t intMax[4] = {0xff, 0xff, 0xff, 0x7f};
			std::copy(intMax, intMax + 4, largest.begin() + std::ptrdiff_t(at + 6));
			break;
		}
	for (const std::vector<uint8_t>& bytes :
	     {bad, largest, std::vector<uint8_t>(s.Bytes().begin() + 6, s.Bytes().end() - 3)})
	{
		GenericNamedSelSetList damaged = list;
		ILoad ld(bytes);
		if (bytes.size() == bad.size())
		{
			ASSERT_EQ(ld.OpenChunk(), IO_OK);
		}
		EXPECT_EQ(damaged.Load(&ld), IO_ERROR);
		EXPECT_EQ(damaged.Count(), 0);
	}
	// A lone bit array's chunk claiming the largest size: refused, nothing allocated.
	ISave one;
	one.BeginChunk(0x11);
	const int32_t claim = 0x7fffffff;
	ULONG w;
	one.Write(&claim, 4, &w);
	one.EndChunk();
	ILoad lo(one.Bytes());
	ASSERT_EQ(lo.OpenChunk(), IO_OK);
	BitArray kept(3);
	EXPECT_EQ(kept.Load(&lo), IO_ERROR);
	EXPECT_EQ(kept.GetSize(), 3);
	EXPECT_TRUE(list.RemoveSet("Front"));
	EXPECT_FALSE(list.RemoveSet("Front"));
	EXPECT_EQ(list.Count(), 1);
	EXPECT_EQ(list.GetID(0), 9u);
}

TEST_F(HostHold, KeepsTheNewestUndoLevels)
{
	// A batch that changes the scene many times keeps the newest entries only: the oldest are
	// deleted as new ones come, so the stack's memory stays bounded.
	const size_t levels = Hold::UndoLevels;
	for (size_t i = 0; i < levels + 3; ++i)
	{
		theHold.Begin();
		put("s" + std::to_string(i), int(i) + 1);
		theHold.Accept("Step " + std::to_string(i));
	}
	const std::vector<std::string> texts = theHold.UndoTexts();
	ASSERT_EQ(texts.size(), levels);
	EXPECT_EQ(texts.front(), "Step 3");
	EXPECT_EQ(texts.back(), "Step " + std::to_string(levels + 2));
	EXPECT_EQ(std::count(Log.begin(), Log.end(), "delete s0"), 1);
	EXPECT_EQ(std::count(Log.begin(), Log.end(), "delete s2"), 1);
	EXPECT_EQ(std::count(Log.begin(), Log.end(), "delete s3"), 0);
	// Every level kept undoes; the value then is the one before the oldest kept.
	for (size_t i = 0; i < levels; ++i)
		ASSERT_TRUE(theHold.Undo());
	EXPECT_FALSE(theHold.Undo());
	EXPECT_EQ(Value, 3);
}
