// A sound driver's voices deleted on one thread while another commits the 3D changes: both lock
// the driver's voice list and a voice, which must be taken in one order everywhere.
#ifndef VX_TEST_SOUND_DRIVER_STRESS_H
#define VX_TEST_SOUND_DRIVER_STRESS_H

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "vyx/sound/driver/sound_driver.h"

namespace VXTEST
{

// Runs the commits on this thread and the deletions on another; a run that has not ended in a
// minute is a deadlock, which ends the program rather than hanging it. Gives the voices made, at
// least 32: the commits start once deletions are under way.
inline unsigned churnVoicesWhileCommitting(VXSOUND::ISoundDriver& driver, int commits)
{
	std::atomic<bool> stop{false};
	std::atomic<unsigned> made{0};
	auto run = std::async(std::launch::async,
	                      [&]
	                      {
		                      std::thread deleter(
		                          [&]
		                          {
			                          std::vector<std::unique_ptr<VXSOUND::ISource>> live;
			                          unsigned next = 1;
			                          while (!stop)
			                          {
				                          live.emplace_back(driver.createSource());
				                          ++made;
				                          if (live.size() >= 24)
				                          {
					                          next = next * 1103515245u + 12345u;
					                          live.erase(live.begin() + std::ptrdiff_t((next >> 16) % live.size()));
				                          }
			                          }
		                          });
		                      // The deletions under way first.
		                      while (made < 32)
			                      std::this_thread::yield();
		                      for (int i = 0; i < commits; ++i)
			                      driver.commit3DChanges();
		                      stop = true;
		                      deleter.join();
	                      });
	if (run.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
	{
		std::fprintf(stderr, "Deadlock: voices deleted while the driver commits\n");
		std::_Exit(3);
	}
	run.get();
	return made;
}

} // namespace VXTEST

#endif
