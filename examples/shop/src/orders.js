const { client } = require('./db');

const orders = client.db('shop').collection('orders');
const stock = client.db('shop').collection('stock');

async function placeOrder(order) {
  const session = client.startSession();
  try {
    await session.withTransaction(async () => {
      await stock.updateOne({ sku: order.sku }, { $inc: { count: -order.quantity } }, { session });
      await orders.insertOne({ ...order, status: 'open', createdAt: new Date() }, { session });
    });
  } finally {
    await session.endSession();
  }
}

function watchNewOrders(onOrder) {
  const stream = orders.watch([{ $match: { operationType: 'insert' } }]);
  stream.on('change', (change) => onOrder(change.fullDocument));
  return stream;
}

async function openOrders(customerId) {
  return orders.find({ customerId, status: 'open' }).toArray();
}

module.exports = { placeOrder, watchNewOrders, openOrders };
