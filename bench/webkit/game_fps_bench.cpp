// HTML5 games' frame rates in the program's game window against a bare WebKitGTK window of the
// game page's size, on an X server of the benchmark's own: a WebGL scene (three.js), a WebGL
// sprite flood (PixiJS) and a canvas-2D game loop with arcade physics (Phaser, canvas renderer),
// each from its npm package as tests/content's lock file pins it. Each page counts its frames
// (requestAnimationFrame) over ten seconds after three of warming up and reports them to the
// benchmark's page server. Rounds alternate between the two windows.
//
//   webkit_game_fps_bench <korvane program> <bare webkit program> <content folder> [rounds, default 2]
#include "page_server.h"
#include "x_session.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Geometry;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;

// Served at the program's login address. It sends the page straight on to /game/index, whose
// content each game replaces.
const char kLoginToGame[] =
    "<html><body><script>location.href = '/game/index?client=1';</script></body></html>";

// What every game page ends with: counts frames from 3 s to 13 s and reports them per second.
const char kCounter[] = R"(
<script>
(function () {
  var start = performance.now(), frames = 0, counting = false;
  function frame(now) {
    if (!counting && now - start >= 3000) { counting = true; start = now; frames = 0; }
    else if (counting) {
      ++frames;
      if (now - start >= 10000) { fetch('/fps?' + (frames * 1000 / (now - start)).toFixed(2)); return; }
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
})();
</script>)";

// name goes into the REPORT keys and the messages; page is the complete HTML document served for
// the game.
struct Game {
  const char* name;
  std::string page;
};

// Each page is the shared head, the game's own script and kCounter, so every game reports its rate
// through the same /fps request.
std::vector<Game> Games() {
  const char* head = "<html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%;overflow:hidden}"
                     "canvas{display:block}</style></head><body>";
  return {
      {"threejs",
       std::string(head) + R"(<script type='module'>
import * as THREE from '/lib/three/build/three.module.js';
const renderer = new THREE.WebGLRenderer({ antialias: false });
renderer.setSize(innerWidth, innerHeight);
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(60, innerWidth / innerHeight, 0.1, 100);
camera.position.z = 30;
scene.add(new THREE.AmbientLight(0x404040));
const light = new THREE.DirectionalLight(0xffffff, 2);
light.position.set(5, 10, 7);
scene.add(light);
const geometry = new THREE.BoxGeometry(1, 1, 1);
const boxes = [];
for (let i = 0; i < 400; ++i) {
  const box = new THREE.Mesh(geometry, new THREE.MeshStandardMaterial({ color: Math.random() * 0xffffff }));
  box.position.set((i % 20 - 10) * 2, (Math.floor(i / 20) - 10) * 1.5, -Math.random() * 10);
  scene.add(box);
  boxes.push(box);
}
renderer.setAnimationLoop(function () {
  for (const box of boxes) { box.rotation.x += 0.01; box.rotation.y += 0.02; }
  renderer.render(scene, camera);
});
</script>)" + kCounter + "</body></html>"},
      {"pixijs",
       std::string(head) + R"(<script src='/lib/pixi.js/dist/pixi.min.js'></script><script>
(async function () {
  const app = new PIXI.Application();
  await app.init({ resizeTo: window, preference: 'webgl', background: '#1099bb' });
  document.body.appendChild(app.canvas);
  const texture = app.renderer.generateTexture(new PIXI.Graphics().circle(8, 8, 8).fill(0xffffff));
  const sprites = [];
  for (let i = 0; i < 1500; ++i) {
    const s = new PIXI.Sprite(texture);
    s.tint = Math.random() * 0xffffff;
    s.x = Math.random() * app.screen.width; s.y = Math.random() * app.screen.height;
    s.vx = Math.random() * 4 - 2; s.vy = Math.random() * 4 - 2;
    app.stage.addChild(s);
    sprites.push(s);
  }
  app.ticker.add(function () {
    for (const s of sprites) {
      s.x += s.vx; s.y += s.vy;
      if (s.x < 0 || s.x > app.screen.width) s.vx = -s.vx;
      if (s.y < 0 || s.y > app.screen.height) s.vy = -s.vy;
    }
  });
})();
</script>)" + kCounter + "</body></html>"},
      {"phaser",
       std::string(head) + R"(<script src='/lib/phaser/dist/phaser.min.js'></script><script>
new Phaser.Game({
  type: Phaser.CANVAS, width: innerWidth, height: innerHeight, backgroundColor: '#223344',
  physics: { default: 'arcade', arcade: { gravity: { y: 200 } } },
  scene: {
    create: function () {
      const g = this.add.graphics();
      g.fillStyle(0xffcc00).fillCircle(8, 8, 8);
      g.generateTexture('ball', 16, 16);
      g.destroy();
      const balls = this.physics.add.group({ key: 'ball', repeat: 299, bounceX: 1, bounceY: 0.9,
                                              collideWorldBounds: true });
      balls.children.iterate(function (b) {
        b.setPosition(Math.random() * innerWidth, Math.random() * innerHeight / 2);
        b.setVelocity(Math.random() * 400 - 200, 0);
      });
      this.physics.add.collider(balls, balls);
    }
  }
});
</script>)" + kCounter + "</body></html>"},
  };
}

// Polls every 20 ms. Because done is checked before the deadline, a condition that turns true at
// the deadline still counts as success.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One run of `argv` showing the game page: its frames per second, or a negative number.
double Run(PageServer& pages, const std::vector<std::string>& argv) {
  // Each run gets a fresh temporary root, so no cache or data left by an earlier run is present
  // when the next one starts.
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return -1;
  fs::path root = pattern;
  // These variables are set just before Spawn. Only TMPDIR is removed afterwards; the XDG paths
  // are overwritten by the next run.
  setenv("TMPDIR", root.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // Only requests logged after this point count, so an /fps report from an earlier run or window
  // is never read as this one's.
  size_t before = pages.Requests().size();
  pid_t pid = Spawn(argv);
  unsetenv("TMPDIR");
  double fps = -1;
  WaitFor([&] {
    auto requests = pages.Requests();
    for (size_t i = before; i < requests.size(); ++i)
      if (requests[i].rfind("/fps?", 0) == 0) fps = std::atof(requests[i].c_str() + 5);
    // fps starts at -1, so a timeout leaves Run's failure value.
    return fps >= 0;
  }, 60000);
  if (pid > 0) StopProcess(pid);
  std::error_code ignored;
  // The temporary root is removed whether or not a rate arrived.
  fs::remove_all(root, ignored);
  return fps;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double d : v) sum += d;
  // An empty list gives -1, the same marker Run uses for failure.
  return v.empty() ? -1 : sum / static_cast<double>(v.size());
}

// Serves the scripts of a package's folder (its built files: the pages load nothing else).
void Serve(PageServer& pages, const fs::path& content, const std::string& folder) {
  // Only regular .js files directly inside the folder are read. For example,
  // three/build/three.module.js is served at /lib/three/build/three.module.js, the path the
  // three.js page imports.
  for (auto& entry : fs::directory_iterator(content / folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The file is read whole in binary, so its bytes are served unchanged.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pages.Add("/lib/" + folder + "/" + entry.path().filename().string(), {200, bytes, "text/javascript"});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <korvane> <bare-webkit> <content folder> [rounds]\n", argv[0]);
    return 2;
  }
  std::string program = argv[1], bare = argv[2];
  fs::path content = argv[3];
  // Each round runs both windows once per game.
  int rounds = argc > 4 ? std::atoi(argv[4]) : 2;
  XServer xserver;
  if (!xserver.Start()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  // The port is fixed, and the benchmark stops if it cannot listen on it.
  PageServer pages(8620);
  if (!pages.Listening()) {
    std::fprintf(stderr, "port 8620 is taken\n");
    return 1;
  }
  // These three folders are the ones the game pages load from /lib.
  for (const char* folder : {"three/build", "pixi.js/dist", "phaser/dist"}) Serve(pages, content, folder);
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});

  // The bare window gets the game page's size in the game window.
  pages.Add("/game/index", {200, "<html><body style='margin:0'>size</body></html>"});
  // A probe run shows a placeholder game page only to measure the program's browser window. The
  // bare window then gets the same size.
  pid_t probe = Spawn({program});
  // These fallback sizes are used if the main window never appears or the measured width is 1000
  // or less.
  std::string size[2] = {"1914", "1050"};
  if (WaitFor([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 30000)) {
    // The wait gives the browser window time to take its final size after the main window appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string window = FindXWindow("Ostrel_BrowserWnd");
    auto g = Geometry(window);
    if (g.width > 1000) size[0] = std::to_string(g.width), size[1] = std::to_string(g.height);
  }
  StopProcess(probe);

  double product = 1;
  int games = 0;
  for (const Game& game : Games()) {
    // The same page goes to the program's game address and to the bare window's address, so both
    // render identical content.
    pages.Add("/game/index", {200, game.page});
    pages.Add("/bare", {200, game.page});
    std::vector<double> inProgram, inBare;
    // Within a round the program runs first and the bare window second, so the two alternate
    // across rounds.
    for (int round = 0; round < rounds; ++round) {
      double p = Run(pages, {program});
      double b = Run(pages, {bare, pages.Url("/bare"), size[0], size[1]});
      // A missing rate from either window ends the whole benchmark with 1, and no partial report
      // is printed.
      if (p < 0 || b < 0) {
        std::fprintf(stderr, "%s, round %d: the %s page reported no frame rate\n", game.name, round + 1,
                     p < 0 ? "program's" : "bare window's");
        return 1;
      }
      inProgram.push_back(p);
      inBare.push_back(b);
      std::printf("%s, round %d: game window %.1f fps, bare WebKitGTK %.1f fps\n", game.name, round + 1, p, b);
    }
    // The means over the rounds give the per-game ratio, program over bare. A ratio below 1 means
    // the game window is slower.
    double p = Mean(inProgram), b = Mean(inBare);
    std::printf("REPORT game_fps_%s %.2f\nREPORT bare_game_fps_%s %.2f\nREPORT game_fps_ratio_%s %.3f\n", game.name, p,
                game.name, b, game.name, p / b);
    // The product of the ratios feeds the geometric mean below.
    product *= p / b;
    ++games;
  }
  // This is the geometric mean of the three ratios. For example, ratios 0.9, 1.0 and 1.1 give a
  // product of 0.99 and a cube root of about 0.997. games is 3 here, so the exponent is never a
  // division by zero.
  std::printf("REPORT game_fps_ratio %.3f\n", std::pow(product, 1.0 / games));
  return 0;
}
