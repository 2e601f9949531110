// CTDS: a thread-local pointer slot.
#ifndef VX_TDS_H
#define VX_TDS_H

#include <pthread.h>

namespace VXMISC
{

class CTDS
{
public:
	CTDS();
	~CTDS();

	// The calling thread's value; null for a thread that never set it.
	void* getPointer() const;
	void setPointer(void* pointer);

	CTDS(const CTDS&) = delete;
	CTDS& operator=(const CTDS&) = delete;

private:
	pthread_key_t _Handle;
	bool _Allocated;
};

} // namespace VXMISC

#endif
