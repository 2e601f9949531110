// The listener: what scripts and plug-ins print.
#include <cstdarg>
#include <cstdio>

#include "host/script.h"

void CharStream::puts(const char* s)
{
	if (s)
		_Text += s;
	spillIfFull();
}

void CharStream::printf(const char* fmt, ...)
{
	va_list a;
	va_start(a, fmt);
	char small[512];
	va_list b;
	// The first vsnprintf uses up a, so the second pass over the same arguments needs its own
	// copy, taken before either runs.
	va_copy(b, a);
	int n = std::vsnprintf(small, sizeof(small), fmt, a);
	// The returned length leaves out the terminator: 511 characters fit in small, while 512 need a
	// 513-byte big, whose last byte resize then drops. A negative result appends nothing.
	if (n >= 0 && size_t(n) < sizeof(small))
		_Text += small;
	else if (n >= 0)
	{
		std::string big(size_t(n) + 1, '\0');
		std::vsnprintf(big.data(), big.size(), fmt, b);
		big.resize(size_t(n));
		_Text += big;
	}
	va_end(b);
	va_end(a);
	spillIfFull();
}

void CharStream::spillTo(std::function<void(const std::string&)> spill, size_t at)
{
	_Spill = std::move(spill);
	_SpillAt = at;
	spillIfFull();
}

void CharStream::spillIfFull()
{
	if (_Spill && _Text.size() >= _SpillAt)
	{
		_Spill(_Text);
		_Text.clear();
	}
}

std::vector<std::string> CharStream::Lines() const
{
	std::vector<std::string> r;
	size_t start = 0;
	while (start < _Text.size())
	{
		size_t nl = _Text.find('\n', start);
		if (nl == std::string::npos)
		{
			r.push_back(_Text.substr(start));
			break;
		}
		// The newline itself is dropped, and one at the end adds no empty line: "a\n\nb\n" gives
		// "a", "" and "b".
		r.push_back(_Text.substr(start, nl - start));
		start = nl + 1;
	}
	return r;
}

unsigned long thread_locals_index = 1;

CharStream& theListener()
{
	// Never deleted, so static objects destroyed at exit can still print.
	static CharStream* s = new CharStream;
	return *s;
}

void* TlsGetValue(unsigned long index)
{
	thread_local MAXScript_TLS tls{&theListener()};
	return index == thread_locals_index ? &tls : nullptr;
}
