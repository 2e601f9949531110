#include "win/report_window.h"

#include <atomic>
#include <cstdio>

namespace VXWIN
{

namespace
{
std::atomic<IReportWindowHandler*> Handler{nullptr};
std::atomic<bool> RegistrationFails{false};
std::atomic<sint32> CursorCount{0};

// The window's 16-bit texts as UTF-8 for the terminal.
std::string utf8(const std::u16string& s)
{
	std::string r;
	for (size_t i = 0; i < s.size(); ++i)
	{
		uint32 c = s[i];
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
			c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
		if (c < 0x80)
			r += char(c);
		else if (c < 0x800)
			r += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
		else if (c < 0x10000)
			r += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
		else
			r += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
			      char(0x80 | (c & 0x3F))};
	}
	return r;
}

class CStandardErrorReport : public IReportWindowHandler
{
public:
	void run(CReportWindow& window) override
	{
		std::string body = utf8(window.control(ReportBody).Text);
		std::string plain;
		for (char c : body)
			if (c != '\r')
				plain += c;
		std::fprintf(stderr, "==== %s ====\n%s\n%s\n==== (no report window here: answering as Escape) ====\n",
		             utf8(window.Title).c_str(), utf8(window.control(ReportHeader).Text).c_str(), plain.c_str());
		std::fflush(stderr);
	}
};
} // namespace

bool CReportWindow::click(TReportControl c)
{
	if (c < 0 || c >= ReportControlCount || Done)
		return false;
	CWinControl& ctl = Controls[c];
	if (!ctl.Exists || !ctl.Enabled || ctl.ClassName != "BUTTON")
		return false;
	if ((ctl.Style & 0xF) == BsAutoCheckBox)
		ctl.Checked = !ctl.Checked;
	if (OnClick)
		OnClick(*this, c);
	return true;
}

void CReportWindow::typeChar(ucchar c)
{
	if (!Done && OnChar)
		OnChar(*this, c);
}

IReportWindowHandler* setReportWindowHandler(IReportWindowHandler* handler)
{
	return Handler.exchange(handler);
}

void runReportWindow(CReportWindow& window)
{
	IReportWindowHandler* handler = Handler.load();
	CStandardErrorReport fallback;
	(handler ? handler : &fallback)->run(window);
	if (!window.Done)
		window.typeChar(27);
	// An owner whose procedure ignores Escape must not hang the caller.
	window.Done = true;
}

bool registerWindowClass(const std::string& name)
{
	return !name.empty() && !RegistrationFails.load();
}

void setWindowClassRegistrationFails(bool fails)
{
	RegistrationFails = fails;
}

sint32 showCursor(bool show)
{
	return show ? ++CursorCount : --CursorCount;
}

void setCursorCount(sint32 count)
{
	CursorCount = count;
}

CScriptedReportWindow& CScriptedReportWindow::click(TReportControl c)
{
	CStep s;
	s.Kind = CStep::Click;
	s.Control = c;
	Steps.push_back(s);
	return *this;
}

CScriptedReportWindow& CScriptedReportWindow::key(ucchar c)
{
	CStep s;
	s.Kind = CStep::Char;
	s.Character = c;
	Steps.push_back(s);
	return *this;
}

CScriptedReportWindow& CScriptedReportWindow::call(std::function<void(CReportWindow&)> action)
{
	CStep s;
	s.Kind = CStep::Call;
	s.Action = std::move(action);
	Steps.push_back(s);
	return *this;
}

void CScriptedReportWindow::run(CReportWindow& window)
{
	Shown.push_back(window);
	Shown.back().OnClick = nullptr;
	Shown.back().OnChar = nullptr;
	while (!window.Done && !Steps.empty())
	{
		CStep s = std::move(Steps.front());
		Steps.pop_front();
		switch (s.Kind)
		{
			case CStep::Click:
				window.click(s.Control);
				break;
			case CStep::Char:
				window.typeChar(s.Character);
				break;
			case CStep::Call:
				if (s.Action)
					s.Action(window);
				break;
		}
	}
}

} // namespace VXWIN
