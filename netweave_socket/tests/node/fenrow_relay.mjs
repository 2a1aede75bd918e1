// A small relay of the protocol the relay client speaks, for trying two
// real programs against each other on one machine (the relay server itself
// is not part of Quillet). Listens on 127.0.0.1 at the port given (default
// 28100); the creator of a room is player 1, the others join by room id;
// messages go to their target (0: every other player) naming the sender.
import { WebSocketServer } from 'ws';

const port = Number(process.argv[2] ?? 28100);
const server = new WebSocketServer({ host: '127.0.0.1', port, handleProtocols: (set) => (set.has('fenrow-1') ? 'fenrow-1' : false) });
const rooms = new Map();
let nextRoom = 1;
const id16 = (id) => Buffer.from([id >> 8, id & 0xff]);

server.on('connection', (socket) => {
  let room = null;
  let player = 0;
  socket.on('message', (data) => {
    const frame = Buffer.from(data);
    if (frame.length === 0) return;
    const command = frame[0];
    if (command === 3 || command === 1) {
      if (command === 3) {
        const roomId = Buffer.from([0xc0, 0xff, nextRoom++]);
        room = { id: roomId, players: new Map(), next: 2 };
        rooms.set(roomId.toString('hex'), room);
        player = 1;
      } else {
        room = rooms.get(frame.subarray(1).toString('hex'));
        if (!room) return socket.send(Buffer.from([4]));
        player = room.next++;
      }
      for (const other of room.players.values()) other.send(Buffer.concat([Buffer.from([6]), id16(player)]));
      room.players.set(player, socket);
      socket.send(Buffer.concat([Buffer.from([1, 0, 0, 0]), id16(player), room.id]));
      console.log(`player ${player} in room ${room.id.toString('hex')}`);
      return;
    }
    if (command === 0 && room && frame.length >= 3) {
      const target = frame.readUInt16BE(1);
      const out = Buffer.concat([Buffer.from([0]), id16(player), frame.subarray(3)]);
      for (const [id, other] of room.players) if (id !== player && (target === 0 || id === target)) other.send(out);
    }
  });
  socket.on('close', () => {
    if (!room) return;
    room.players.delete(player);
    for (const other of room.players.values()) other.send(Buffer.concat([Buffer.from([7]), id16(player)]));
  });
});
console.log(`relay on ws://127.0.0.1:${port}/`);
