#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Clears a search's run flag after the given time, through the same stop
// request that the window uses, unless it is destroyed first.
class TCronometro {
public:
    TCronometro(std::atomic<bool>& continuar, double segundos)
        : hilo_([this, &continuar, segundos] {
              std::unique_lock cerrojo(mutex_);
              if (!aviso_.wait_for(cerrojo, std::chrono::duration<double>(segundos), [this] { return fin_; }))
                  continuar.store(false);
          })
    {
    }
    ~TCronometro()
    {
        {
            std::lock_guard cerrojo(mutex_);
            fin_ = true;
        }
        aviso_.notify_one();
        hilo_.join();
    }
    TCronometro(const TCronometro&) = delete;
    TCronometro& operator=(const TCronometro&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable aviso_;
    bool fin_ = false;
    std::thread hilo_;
};
