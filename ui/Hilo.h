#pragma once

#include <exception>
#include <functional>
#include <thread>

// A thread object in the manner the search worker needs: its thread is
// created suspended and runs Execute only after Resume; Synchronize runs a
// method in the main thread while the caller waits; WaitFor, from the main
// thread, waits for the end while it keeps serving those requests.
//
// The main thread is the one that creates the object. Requests are served
// when its event loop next runs, or inside WaitFor.
class THilo {
public:
    THilo();
    THilo(const THilo&) = delete;
    THilo& operator=(const THilo&) = delete;
    // A thread that was never resumed ends without running Execute. A derived
    // class whose Execute may be running must wait for it in its own
    // destructor: by the time this one runs, Execute is no longer callable.
    virtual ~THilo();

    void Resume();
    // Returns once the thread has ended, serving Synchronize requests
    // meanwhile. Takes no user input: the event loop does not run here.
    // Returns at once for a thread that was never resumed.
    void WaitFor();

    bool Iniciado() const;
    bool Terminado() const;
    // The exception that ended Execute, if one did; never shown to anyone.
    std::exception_ptr ExcepcionFinal() const;

    // Runs every pending Synchronize request; main thread only.
    static void CheckSynchronize();

protected:
    virtual void Execute() = 0;
    // From the worker thread: runs metodo in the main thread, blocks until it
    // has returned, and raises again whatever it raised.
    void Synchronize(const std::function<void()>& metodo);

private:
    void Cuerpo();

    std::thread hilo_;
    std::thread::id principal_;
    // Guarded by the module's one mutex.
    bool iniciado_ = false;
    bool liberado_ = false;
    bool terminado_ = false;
    std::exception_ptr excepcion_;
};
